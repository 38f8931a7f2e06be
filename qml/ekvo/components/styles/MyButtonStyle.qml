import QtQuick 2.15

// The background of the views' buttons: `background: MyButtonStyle { control: button }`.
Rectangle {
    property Item control: null

    implicitWidth: 72
    implicitHeight: 28
    radius: 3
    color: !control || !control.enabled ? "#cccccc" : control.down ? "#3d9bc8" : control.hovered ? "#6cc2ea" : "#54b3e1"
}
