import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The customer search: nearby and recommended customers when it opens, a text (and region) search
// on "查  找" with its own result list.
FramelessWindow {
    id: search

    property bool searching: false
    readonly property var distances: [500, 1000, 1500, 5000, 8000, 10000]
    readonly property var distanceNames: ["500m", "1km", "1.5km", "5km", "8km", "10km"]

    objectName: "orgCrmSearchUserView"
    title: "搜索客户"
    width: 560
    height: 620
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnSetting: false

    onBtnMinClicked: search.showMinimized()
    onBtnCloseClicked: search.destroy()

    function askNearby(distance) {
        nearby.entries = []
        nearby.waiting = true
        nearbys.clear()
        nearbys.ask(orgcrmrelatedcontroller.getOrgCrmSearchUserHttp(2, { "distance": distance }))
    }

    function find() {
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            alert.show("您已处于离线状态，无法查找客户信息，请上线后再次尝试")
            return
        }
        var parameters = {}
        var text = textField.text.trim()
        var region = regionChooser.region.replace(",", "")
        if (text.length > 0)
            parameters.searchtext = text
        if (region.length > 0)
            parameters.orgaddress = region
        searching = true
        results.entries = []
        results.waiting = true
        searches.clear()
        searches.ask(orgcrmrelatedcontroller.getOrgCrmSearchUserHttp(text.length > 0 && region.length > 0 ? 1 : 0,
                                                                     parameters))
    }

    function openCard(person) {
        // The card lives on its own: closing the search leaves it open.
        var card = root.createOnItsOwn("orgcrm/OrgCrmSearchUserCardView.qml", { "person": person })
        if (card)
            card.show()
    }

    Component.onCompleted: {
        askNearby(1000)
        recommendations.ask(orgcrmrelatedcontroller.getOrgCrmSearchUserHttp(3))
    }

    // Each list shows the answer of its last search alone: an earlier one's, come late (searches
    // run side by side and end in any order), is dropped.
    PendingAnswers { id: searches }
    PendingAnswers { id: nearbys }
    PendingAnswers { id: recommendations }
    Connections {
        target: orgcrmrelatedcontroller
        // Each answer names the kind of list it answers, a search (0 or 1), nearby (2) or
        // recommended (3), and the search it answers.
        function onRecvOrgCrmSearchUserInfo(type, list, request) {
            if (type === 0 || type === 1) {
                if (searches.take(request) !== undefined && search.searching) {
                    results.entries = orgcrmrelatedcontroller.getOrgCrmSearchUserListByType(type)
                    results.waiting = false
                }
            } else if (type === 2) {
                if (nearbys.take(request) !== undefined && !search.searching) {
                    nearby.entries = orgcrmrelatedcontroller.getOrgCrmSearchUserListByType(2)
                    nearby.waiting = false
                }
            } else if (type === 3 && recommendations.take(request) !== undefined && !search.searching) {
                recommended.entries = orgcrmrelatedcontroller.getOrgCrmSearchUserListByType(3)
                recommended.waiting = false
            }
        }
    }

    Row {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 8
        TextField {
            id: textField
            objectName: "crmSearchText"
            width: 250
            placeholderText: "请输入姓名/公司名称"
            selectByMouse: true
            rightPadding: clearText.width + 8
            onAccepted: search.find()
            Text {
                id: clearText
                objectName: "crmSearchClear"
                visible: textField.text.length > 0
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 8 }
                text: "×"
                font.pixelSize: 16
                color: "#999999"
                MouseArea { anchors.fill: parent; onClicked: textField.clear() }
            }
        }
        RegionChooser {
            id: regionChooser
            objectName: "crmSearchRegion"
            width: 150
            height: textField.height
        }
        Button { objectName: "crmSearchFind"; text: "查  找"; onClicked: search.find() }
    }
    Item {
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom; margins: 16 }
        OrgCrmSearchUserResultItem {
            id: results
            objectName: "crmSearchResultItem"
            anchors.fill: parent
            visible: search.searching
            onBack: {
                search.searching = false
                nearby.entries = orgcrmrelatedcontroller.getOrgCrmSearchUserListByType(2)
                recommended.entries = orgcrmrelatedcontroller.getOrgCrmSearchUserListByType(3)
            }
            onNotice: alert.show(text)
            onOpenCard: search.openCard(person)
        }
        Column {
            anchors.fill: parent
            visible: !search.searching
            spacing: 8
            Row {
                spacing: 6
                Repeater {
                    model: search.distanceNames
                    RadioButton {
                        objectName: "crmDistance_" + search.distances[index]
                        text: modelData
                        checked: index === 1
                        onClicked: search.askNearby(search.distances[index])
                    }
                }
            }
            OrgCrmSearchUserRecommendItem {
                id: nearby
                objectName: "crmNearby"
                caption: "周边"
                showDistance: true
                width: parent.width
                height: (parent.height - 48) / 2
                onNotice: alert.show(text)
                onOpenCard: search.openCard(person)
            }
            OrgCrmSearchUserRecommendItem {
                id: recommended
                objectName: "crmRecommended"
                caption: "推荐"
                width: parent.width
                height: (parent.height - 48) / 2
                onNotice: alert.show(text)
                onOpenCard: search.openCard(person)
            }
        }
    }
    Alert { id: alert }
}
