import QtQuick 2.15

// The label of the views' buttons on MyButtonStyle: `contentItem: MyButtonText { control: button }`.
Text {
    property Item control: null

    text: control ? control.text : ""
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: "white"
    font.pixelSize: 12
}
