import QtQuick 2.15

// A system line of the chat (a notice record): the program's own sentence, with names in it that
// a peer chose, shown as plain text.
Text {
    property var record: null

    objectName: "noticeLine"
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    font.pixelSize: 12
    color: "#666666"
    text: record ? String(record.content || "") : ""
}
