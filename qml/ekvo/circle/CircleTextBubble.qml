import QtQuick 2.15
import "../delegate/msgrecord/textlines.js" as TextLines

// A circle text: the model's content is mark-up our own code built from escaped text (links,
// emoticon pictures and the mentions' coloured spans, which styled text would drop), so it is shown
// as rich text, its lines as the sender broke them; nothing the sender typed renders.
Rectangle {
    id: bubble

    property string content: ""
    property bool sent: false
    property int maxWidth: 300

    width: body.width + 20
    height: body.height + 16
    radius: 6
    color: sent ? "#cfe9f8" : "#ffffff"
    border.color: "#d6e2ea"

    Text {
        id: body
        objectName: "bubbleText"
        x: 10
        y: 8
        // The unwrapped width, from a copy that never wraps: a wrapped text's own implicit width
        // changes with its width.
        width: Math.min(unwrapped.implicitWidth, bubble.maxWidth)
        wrapMode: Text.Wrap
        textFormat: Text.RichText
        font.pixelSize: 13
        color: "#333333"
        text: TextLines.withLineBreaks(bubble.content)
        onLinkActivated: Qt.openUrlExternally(link)
    }
    Text {
        id: unwrapped
        visible: false
        textFormat: body.textFormat
        font: body.font
        text: body.text
    }
}
