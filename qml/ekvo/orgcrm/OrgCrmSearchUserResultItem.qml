import QtQuick 2.15
import QtQuick.Controls 2.15

// The result list of a text search, 20 entries a page, with the page buttons below; a waiting
// mark until the answer comes, a picture and a hint when it found nothing.
Item {
    id: results

    property var entries: []
    property bool waiting: false
    property int page: 0
    readonly property int pageSize: 20
    readonly property int pages: Math.max(1, Math.ceil(entries.length / pageSize))

    signal back()
    signal notice(string text)
    signal openCard(var person)

    onEntriesChanged: page = 0

    Row {
        id: title
        spacing: 8
        Button { objectName: "crmSearchBack"; text: "<"; flat: true; onClicked: results.back() }
        Label { text: "搜索结果"; anchors.verticalCenter: parent.verticalCenter }
    }
    BusyIndicator {
        objectName: "crmSearchWaiting"
        visible: results.waiting
        running: visible
        anchors.centerIn: parent
    }
    Column {
        objectName: "crmSearchNothing"
        visible: !results.waiting && results.entries.length === 0
        anchors.centerIn: parent
        spacing: 8
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "images/searchnoresult.png"
        }
        Text {
            objectName: "crmSearchNothingText"
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            color: "#666666"
            text: "很抱歉，未搜索到您想要的结果，可能该组织未注册\n或未公开，您可以到周边或者推荐里查看更多客户"
        }
    }
    ListView {
        objectName: "crmSearchResults"
        anchors { left: parent.left; right: parent.right; top: title.bottom; bottom: pager.top; topMargin: 4 }
        clip: true
        model: results.entries.slice(results.page * results.pageSize, (results.page + 1) * results.pageSize)
        delegate: OrgCrmSearchUserItemDelegate {
            person: modelData
            width: ListView.view.width
            onNotice: results.notice(text)
            onOpenCard: results.openCard(person)
        }
    }
    Row {
        id: pager
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        spacing: 4
        Button { visible: results.page > 0; text: "上一页"; onClicked: results.page -= 1 }
        Repeater {
            model: results.entries.length > 0 ? results.pages : 0
            Button {
                text: String(index + 1)
                highlighted: index === results.page
                onClicked: results.page = index
            }
        }
        Button { visible: results.page < results.pages - 1; text: "下一页"; onClicked: results.page += 1 }
    }
}
