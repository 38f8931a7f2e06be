import QtQuick 2.15
import QtQuick.Controls 2.15

// A labelled row of removable chips ({"name", ...}) with an add button: chipClicked(chip) when a
// chip is clicked, addClicked() for the button.
Item {
    id: chipRow

    property string label: ""
    property var chips: []
    property string addName: ""

    signal addClicked()
    signal chipClicked(var chip)

    height: Math.max(30, flow.height)

    Text {
        id: caption
        width: 56
        text: chipRow.label
        font.pixelSize: 13
        anchors.top: parent.top
        anchors.topMargin: 6
    }
    Flow {
        id: flow
        anchors { left: caption.right; right: parent.right }
        spacing: 6
        Repeater {
            model: chipRow.chips
            delegate: Rectangle {
                objectName: chipRow.objectName + "Chip" + index
                height: 26
                width: chipText.implicitWidth + 16
                radius: 3
                color: "#def3fd"
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: modelData.name
                    font.pixelSize: 12
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: chipRow.chipClicked(modelData)
                }
            }
        }
        Button {
            objectName: chipRow.addName
            height: 26
            text: "添加"
            onClicked: chipRow.addClicked()
        }
    }
}
