import QtQuick 2.15
import "textlines.js" as TextLines

// A text bubble: the model's escaped mark-up (links and emoticons added by our own code), its
// lines as the sender broke them.
Text {
    property var record: null

    objectName: "textBubble"
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    textFormat: Text.StyledText
    font.pixelSize: 13
    color: "#333333"
    text: record ? TextLines.withLineBreaks(record.content || "") : ""
    onLinkActivated: Qt.openUrlExternally(link)
}
