import QtQuick 2.15

// The background of the views' text fields: `background: MyTextFieldStyle { control: field }`.
Rectangle {
    property Item control: null

    implicitHeight: 30
    color: "white"
    border.color: control && control.activeFocus ? "#54b3e1" : "#cccccc"
}
