import QtQuick 2.15

// A system line of the chat (a notice record): the program's own sentence, with names in it that
// a peer chose, shown as plain text.
Text {
    id: line
    property var record: null
    // The text's width unbroken, which it takes when its row has room for it (a wrapped Text's own
    // implicit width follows the width it is given).
    readonly property real naturalWidth: unbroken.implicitWidth

    objectName: "noticeLine"
    width: parent && parent.maxWidth !== undefined ? Math.min(naturalWidth, parent.maxWidth) : naturalWidth
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    font.pixelSize: 12
    color: "#666666"
    text: record ? String(record.content || "") : ""

    Text {
        id: unbroken
        visible: false
        textFormat: line.textFormat
        font: line.font
        text: line.text
    }
}
