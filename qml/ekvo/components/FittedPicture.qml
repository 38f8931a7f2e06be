import QtQuick 2.15
import QtQuick.Window 2.15

// A picture viewer's picture: at its own pixel size on the screen, fitted down (never up) into
// the room it is given, in the middle of it.
Image {
    id: picture

    property Item room

    readonly property real ownWidth: sourceSize.width / Screen.devicePixelRatio
    readonly property real ownHeight: sourceSize.height / Screen.devicePixelRatio
    readonly property real fit: ownWidth > 0 && ownHeight > 0 && room
        ? Math.min(1, room.width / ownWidth, room.height / ownHeight) : 1

    anchors.centerIn: room
    width: ownWidth * fit
    height: ownHeight * fit
    fillMode: Image.PreserveAspectFit
    cache: false
}
