import QtQuick 2.15
import QtQuick.Controls 2.15

// A one-line text field with a context menu (cut, copy, paste, select all).
TextField {
    id: field

    property bool hasMenu: true

    selectByMouse: true
    font.pixelSize: 14
    background: Rectangle {
        implicitHeight: 30
        border.color: field.activeFocus ? "#54b3e1" : "#cccccc"
        color: "white"
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        enabled: field.hasMenu
        onClicked: menu.openAt(mouse.x, mouse.y)
    }
    TextMenu {
        id: menu
        target: field
    }
}
