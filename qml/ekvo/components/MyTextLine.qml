import QtQuick 2.15

// Read-only, selectable, word-wrapped plain text with a context menu (copy, select all).
TextEdit {
    id: line

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font.pixelSize: 14
    color: "#333333"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: menu.openAt(mouse.x, mouse.y)
    }
    TextMenu {
        id: menu
        target: line
    }
}
