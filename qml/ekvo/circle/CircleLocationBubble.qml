import QtQuick 2.15

// A shared location: the address (plain text), its coordinates and "打开", which opens the map
// service's page of the place.
Rectangle {
    id: bubble

    property var location: ({})
    property int maxWidth: 300

    width: Math.min(Math.max(address.implicitWidth, coordinates.implicitWidth) + 46, maxWidth)
    height: column.height + 16
    radius: 6
    color: "#ffffff"
    border.color: "#d6e2ea"

    // A map pin: a red head over its point.
    Item {
        id: pin
        x: 10
        y: 10
        width: 16
        height: 22
        Rectangle {
            width: 4
            height: 12
            x: 6
            y: 10
            color: "#b83a33"
        }
        Rectangle {
            width: 16
            height: 16
            radius: 8
            color: "#e0524a"
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: "#ffffff"
            }
        }
    }
    Column {
        id: column
        anchors.left: pin.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 8
        spacing: 2
        Text {
            id: address
            objectName: "locationAddress"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#333333"
            text: bubble.location.address || ""
        }
        Text {
            id: coordinates
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: "#888888"
            text: "纬度 " + (bubble.location.latitude || "") + "，经度 " + (bubble.location.longitude || "")
        }
        Text {
            objectName: "locationOpen"
            anchors.right: parent.right
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.underline: openArea.containsMouse
            color: "#2f8fd0"
            text: "打开"
            MouseArea {
                id: openArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: chatcontroller.openPlacePage(String(bubble.location.latitude || ""),
                                                         String(bubble.location.longitude || ""))
            }
        }
    }
}
