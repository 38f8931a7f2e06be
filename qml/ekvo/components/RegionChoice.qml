import QtQuick 2.15

// One row of the region chooser's lists.
Rectangle {
    id: choice

    property alias label: caption.text
    property bool current: false

    signal picked()

    width: parent ? parent.width : 0
    height: 26
    color: current ? "#def3fd" : choiceArea.containsMouse ? "#f0f8fd" : "white"

    Text {
        id: caption
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 8 }
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#333333"
    }
    MouseArea {
        id: choiceArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: choice.picked()
    }
}
