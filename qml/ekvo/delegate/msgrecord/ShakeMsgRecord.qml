import QtQuick 2.15

// A window shake: a fixed caption and the stored text of who shook.
Row {
    property var record: null

    objectName: "shakeBubble"
    spacing: 6
    Text {
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: "#e08a00"
        text: "〰"
    }
    Text {
        textFormat: Text.StyledText
        font.pixelSize: 13
        color: "#333333"
        text: record ? String(record.content || "") : ""
    }
}
