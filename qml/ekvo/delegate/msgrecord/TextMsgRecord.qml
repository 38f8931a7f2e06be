import QtQuick 2.15
import "textlines.js" as TextLines

// A text bubble: the model's escaped mark-up (links and emoticons added by our own code), its
// lines as the sender broke them.
Text {
    id: line
    property var record: null
    // The text's width unbroken, which it takes when its row has room for it (a wrapped Text's own
    // implicit width follows the width it is given).
    readonly property real naturalWidth: unbroken.implicitWidth

    objectName: "textBubble"
    width: parent && parent.maxWidth !== undefined ? Math.min(naturalWidth, parent.maxWidth) : naturalWidth
    wrapMode: Text.Wrap
    textFormat: Text.StyledText
    font.pixelSize: 13
    color: "#333333"
    text: record ? TextLines.withLineBreaks(record.content || "") : ""
    onLinkActivated: Qt.openUrlExternally(link)

    Text {
        id: unbroken
        visible: false
        textFormat: line.textFormat
        font: line.font
        text: line.text
    }
}
