import QtQuick 2.15
import QtQuick.Window 2.15

// A picture: the full picture once it is at hand, else its thumbnail; a click asks the chat
// window's viewer for it.
Item {
    id: bubble

    property var record: null
    readonly property var file: record && record.content ? record.content : ({})
    readonly property string path: file.filepath ? String(file.filepath) : ""
    readonly property bool atHand: Number(file.filestate) === 0 || Number(file.filestate) === 1

    objectName: "imageBubble"
    implicitWidth: picture.width
    implicitHeight: atHand ? picture.height : 40

    Image {
        id: picture
        objectName: "bubblePicture"
        visible: bubble.atHand
        width: Math.min(160, sourceSize.width > 0 ? sourceSize.width : 160)
        height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0.75)
        fillMode: Image.PreserveAspectFit
        source: bubble.atHand ? bubble.path : ""
    }
    Text {
        visible: !bubble.atHand
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#888888"
        text: "[图片] 接收中..."
    }
    MouseArea {
        anchors.fill: parent
        onClicked: bubble.record.pictureAsked(bubble.record.recordId, bubble.path)
    }
}
