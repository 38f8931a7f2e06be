import QtQuick 2.15
import QtQuick.Controls 2.15

// A tab of the program's tab bars, drawn as the calendar marks its chosen day: the chosen tab in
// the skin colour with white text, the others light.
TabButton {
    id: control

    Resource { id: resource }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.checked ? "white" : "#333333"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    background: Rectangle {
        implicitHeight: 36
        color: control.checked ? resource.skinColor : (control.hovered ? "#e8f3fa" : "#f7fbfd")
        border.color: "#dde6ec"
    }
}
