import QtQuick 2.15

// One button of a title row: a glyph or a picture, highlighted while hovered.
Rectangle {
    id: button

    property string glyph: ""
    property url picture: ""
    property color hoverColor: Qt.rgba(1, 1, 1, 0.2)
    readonly property alias hovered: area.containsMouse
    readonly property alias pressed: area.pressed

    signal clicked()

    width: 36
    height: 30
    color: area.containsMouse ? hoverColor : "transparent"

    Text {
        anchors.centerIn: parent
        visible: button.glyph !== ""
        text: button.glyph
        color: "white"
        font.pixelSize: 16
    }
    Image {
        anchors.centerIn: parent
        visible: button.glyph === ""
        source: button.picture
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
