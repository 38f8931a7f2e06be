import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The search box's drop-down: the search results ("selectedcontactlistmodel"), 200 rows at first
// and more while scrolling. Names, phones and posts come from the contact search as escaped text
// with the matched characters marked.
Rectangle {
    id: dropDown

    property string orgid: ""

    signal openChat(string ekid, string name)
    signal callAsked(string ekid, string name)
    signal openCustomer(string id, string phone)
    signal notUser()

    color: "#ffffff"
    border.color: "#c8d6e0"
    height: Math.min(list.contentHeight + 2, 360)

    // The search box's keys: the arrows walk the results shown, Return opens the one chosen.
    function moveBy(step) {
        if (!visible || list.count === 0)
            return
        list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }

    function openCurrent() {
        if (visible && list.currentItem)
            list.currentItem.open()
    }

    ListView {
        id: list
        objectName: "searchResultList"
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        // Rows beyond the visible ones would be made asynchronously; a search that empties the
        // model before they are done makes the view cancel a row that is no longer there.
        cacheBuffer: 0
        // Each key lists new results in the rows made for the last ones (changed in place); rows
        // that go are kept for the rows that come.
        reuseItems: true
        model: typeof selectedcontactlistmodel !== "undefined" ? selectedcontactlistmodel : null
        Connections {
            target: list.model
            // New results start at the top.
            function onRowsReplaced() { list.positionViewAtBeginning() }
        }
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: row
            objectName: "searchRow" + index
            width: ListView.view.width
            height: 52
            color: rowArea.containsMouse || ListView.isCurrentItem ? "#e6f2fa" : "transparent"

            function open() {
                if (!model.contactekid)
                    dropDown.notUser()
                else if (model.contactnodetype === "crm")
                    dropDown.openCustomer(model.contactekid, model.contactphone)
                else if (model.contactnodetype === "emp")
                    dropDown.openChat(model.contactekid, model.contactname)
            }

            PersonPicture {
                id: picture
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 34
                height: 34
                sourceSize: Qt.size(68, 68)
                // A customer has no colleague's picture.
                ekid: model.contactekid && model.contactnodetype !== "crm" ? String(model.contactekid) : ""
                orgid: dropDown.orgid
                otherSource: defaultPicture
            }
            Row {
                id: title
                anchors.left: picture.right
                anchors.leftMargin: 8
                anchors.right: call.left
                y: 8
                spacing: 6
                Text {
                    objectName: "searchRowName"
                    width: Math.min(implicitWidth, title.width - label.implicitWidth - title.spacing)
                    elide: Text.ElideRight
                    textFormat: Text.StyledText
                    font.pixelSize: 13
                    color: "#333333"
                    text: model.highlightname
                }
                Text {
                    id: label
                    textFormat: Text.StyledText
                    font.pixelSize: 12
                    color: "#888888"
                    text: "[" + (model.contactnodetype === "crm" ? "CRM" : (model.contactpost ? model.contactpost : "成员")) + "]"
                }
            }
            Text {
                objectName: "searchRowPhone"
                anchors.left: title.left
                anchors.top: title.bottom
                anchors.topMargin: 4
                textFormat: Text.StyledText
                font.pixelSize: 12
                color: "#666666"
                text: model.contactphone
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                onDoubleClicked: row.open()
            }
            // Calls the colleague: his chat window with the call.
            Text {
                id: call
                objectName: "searchRowCall"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: (rowArea.containsMouse || callArea.containsMouse) && model.contactnodetype === "emp"
                         && model.contactekid !== ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#54b3e1"
                text: "通话"
                MouseArea {
                    id: callArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: dropDown.callAsked(model.contactekid, model.contactname)
                }
            }
        }
    }
}
