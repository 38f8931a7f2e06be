import QtQuick 2.15

// The background of a tile that can be removed: the tile colour with a delete mark in its
// corner while `deletable`; deleteClicked() when the mark is clicked.
Rectangle {
    id: style

    property Item control: null
    property bool deletable: false
    property color tileColor: "#e8e9e9"

    signal deleteClicked()

    implicitWidth: 80
    implicitHeight: 80
    radius: 4
    color: control && control.hovered ? Qt.lighter(tileColor, 1.1) : tileColor

    Rectangle {
        objectName: "deleteMark"
        visible: style.deletable
        anchors { right: parent.right; top: parent.top; margins: -6 }
        width: 18
        height: 18
        radius: 9
        color: "#e81123"
        Text {
            anchors.centerIn: parent
            text: "×"
            color: "white"
            font.pixelSize: 14
        }
        MouseArea {
            anchors.fill: parent
            onClicked: style.deleteClicked()
        }
    }
}
