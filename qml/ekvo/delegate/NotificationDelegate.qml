import QtQuick 2.15
import "../components"

// One row of the notification lists (80 pixels): caption, content, and the time line (for a
// received row the sender's name and "发布于" before it), with the sign badge of a received row.
// Any click makes the row current; clicked(index) on a left click.
Rectangle {
    id: row

    property bool current: ListView.isCurrentItem
    readonly property bool received: !model.send
    readonly property bool signed: Number(model.msgstate) === 2

    signal clicked(int index)

    objectName: (received ? "recvNotificationRow" : "sendNotificationRow") + index
    width: ListView.view ? ListView.view.width : 280
    height: 80
    color: current || area.containsMouse ? "#def3fd" : "white"

    Resource { id: resource }

    // The current row's mark, in the skin colour.
    Rectangle {
        objectName: "currentRowMark"
        visible: row.current
        width: 4
        height: parent.height
        color: resource.skinColor
    }
    Column {
        anchors { left: parent.left; right: badge.visible ? badge.left : parent.right; top: parent.top
                  leftMargin: 12; rightMargin: 8; topMargin: 8 }
        spacing: 6
        Text {
            objectName: "notificationRowCaption"
            width: parent.width
            text: String(model.noticaption)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.bold: true
            color: "#333333"
        }
        Text {
            width: parent.width
            text: String(model.noticontent).replace(/\n/g, " ")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            color: "#666666"
        }
        Text {
            width: parent.width
            text: row.received ? String(model.sender) + "发布于" + String(model.datetime) : String(model.datetime)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: "grey"
        }
    }
    Rectangle {
        id: badge
        objectName: "notificationBadge"
        visible: row.received
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: badgeText.implicitWidth + 10
        height: 20
        radius: 10
        color: row.signed ? "#e3f3fb" : "#fdecea"
        Text {
            id: badgeText
            objectName: "notificationBadgeText"
            anchors.centerIn: parent
            text: row.signed ? "已签阅" : "未签阅"
            font.pixelSize: 11
            color: row.signed ? "#579ff1" : "#e0584b"
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#eeeeee"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            row.ListView.view.currentIndex = index
            if (mouse.button === Qt.LeftButton)
                row.clicked(index)
        }
    }
}
