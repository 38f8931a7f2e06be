import QtQuick 2.15

// A text link: underlined while hovered, clicked() when clicked.
Text {
    id: link

    property color labelColor: "#1a73c9"

    signal clicked()

    color: labelColor
    textFormat: Text.PlainText
    font.underline: area.containsMouse

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
