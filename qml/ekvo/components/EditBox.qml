import QtQuick 2.15
import QtQuick.Controls 2.15

// Multi-line text, scrollable, with a placeholder. Text longer than maximumLength is cut to it
// while typing or pasting (the cursor then goes to the end); hasMenu gives the context menu.
// `type` is handed to the menu's user and not read here.
ScrollView {
    id: box

    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias textArea: area
    property int maximumLength: 32767
    property bool hasMenu: true
    property string type: ""
    property alias readOnly: area.readOnly

    clip: true

    TextArea {
        id: area
        objectName: box.objectName + "Area"
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        textFormat: TextEdit.PlainText
        font.pixelSize: 14
        onTextChanged: {
            if (length > box.maximumLength) {
                remove(box.maximumLength, length)
                cursorPosition = length
            }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            enabled: box.hasMenu
            onClicked: menu.openAt(mouse.x, mouse.y)
        }
        TextMenu {
            id: menu
            target: area
        }
    }
}
