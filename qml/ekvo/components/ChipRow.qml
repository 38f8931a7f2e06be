import QtQuick 2.15
import QtQuick.Controls 2.15

// A labelled row of removable chips ({"name", ...}) with an add button at its right:
// chipClicked(chip) when a chip is clicked, addClicked() for the button. At most `mostLines` lines
// of chips show; more scroll, so that a long choice stays inside its window beside its label.
// `emptyText` stands in grey while there are no chips; a row the user adds nothing to has no button
// (`addable` false).
Item {
    id: chipRow

    property string label: ""
    property var chips: []
    property string addName: ""
    property string chipPrefix: objectName + "Chip"
    property string emptyText: ""
    property bool addable: true
    property int mostLines: 2
    readonly property int lineHeight: 26

    signal addClicked()
    signal chipClicked(var chip)

    height: Math.max(30, chipList.height)

    Text {
        id: caption
        width: 56
        text: chipRow.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        anchors.top: parent.top
        anchors.topMargin: 6
    }
    Text {
        anchors { left: caption.right; top: parent.top; topMargin: 6 }
        visible: chipRow.chips.length === 0 && chipRow.emptyText !== ""
        text: chipRow.emptyText
        textFormat: Text.PlainText
        color: "grey"
        font.pixelSize: 13
    }
    Flickable {
        id: chipList
        objectName: chipRow.objectName + "Chips"
        anchors { left: caption.right; right: chipRow.addable ? addButton.left : parent.right; rightMargin: 6; top: parent.top }
        height: Math.min(chips.height, chipRow.mostLines * chipRow.lineHeight + (chipRow.mostLines - 1) * chips.spacing)
        contentWidth: width
        contentHeight: chips.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Only while there is more than shows.
        ScrollBar.vertical: ScrollBar {
            objectName: chipRow.objectName + "ScrollBar"
            visible: chipList.contentHeight > chipList.height
            policy: ScrollBar.AlwaysOn
        }
        Flow {
            id: chips
            // Room for the bar, whether it shows or not.
            width: chipList.width - 10
            spacing: 6
            Repeater {
                model: chipRow.chips
                delegate: Rectangle {
                    objectName: chipRow.chipPrefix + index
                    height: chipRow.lineHeight
                    width: Math.min(chipText.implicitWidth + 16, chips.width)
                    radius: 3
                    color: chipArea.containsMouse ? "#bfe0f2" : "#def3fd"
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 16)
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.name
                        font.pixelSize: 12
                    }
                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: chipRow.chipClicked(modelData)
                    }
                }
            }
        }
    }
    Button {
        id: addButton
        objectName: chipRow.addName
        visible: chipRow.addable
        anchors { right: parent.right; top: parent.top }
        height: chipRow.lineHeight
        text: "添加"
        onClicked: chipRow.addClicked()
    }
}
