import QtQuick 2.15

// A window shake: a fixed caption and the stored text of who shook.
Row {
    property var record: null

    objectName: "shakeBubble"
    spacing: 6
    Rectangle {
        width: 20
        height: 20
        radius: 10
        color: "#e08a00"
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#ffffff"
            text: "抖"
        }
    }
    Text {
        textFormat: Text.StyledText
        font.pixelSize: 13
        color: "#333333"
        text: record ? String(record.content || "") : ""
    }
}
