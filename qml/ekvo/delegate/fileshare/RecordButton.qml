import QtQuick 2.15
import QtQuick.Controls 2.15

// A small round icon button of a record row, with its tooltip.
AbstractButton {
    id: button

    property string tip
    property string glyph

    width: 26
    height: 26
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: tip

    background: Rectangle {
        radius: 13
        color: button.pressed ? "#CCE4F7" : button.hovered ? "#E5F1FB" : "transparent"
        border.color: "#C8C8C8"
    }
    contentItem: Text {
        text: button.glyph
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "#4A90D9"
        font.pixelSize: 13
    }
}
