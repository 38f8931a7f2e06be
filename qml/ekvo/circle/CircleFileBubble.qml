import QtQuick 2.15

// A picture, voice clip or file of the circle: the picture at hand (its thumbnail while the full
// one is not), else the file's name and size as plain text.
Rectangle {
    id: bubble

    property var file: ({})
    property int msgtype: 3

    readonly property string path: file.filepath ? String(file.filepath) : ""
    readonly property bool pictureAtHand: msgtype === 2 && (file.filestate === 0 || file.filestate === 1)

    width: pictureAtHand ? picture.width + 12 : 220
    height: pictureAtHand ? picture.height + 12 : 56
    radius: 6
    color: "#ffffff"
    border.color: "#d6e2ea"

    Image {
        id: picture
        objectName: "bubblePicture"
        visible: bubble.pictureAtHand
        x: 6
        y: 6
        width: Math.min(160, sourceSize.width > 0 ? sourceSize.width : 160)
        height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0.75)
        fillMode: Image.PreserveAspectFit
        source: bubble.pictureAtHand ? bubble.path : ""
    }
    Column {
        visible: !bubble.pictureAtHand
        x: 10
        y: 8
        width: parent.width - 20
        spacing: 4
        Text {
            objectName: "fileName"
            width: parent.width
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#333333"
            text: (bubble.msgtype === 2 ? "[图片] " : bubble.msgtype === 1 ? "[语音] " : "[文件] ") + (bubble.file.localname || "")
        }
        Text {
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: "#888888"
            text: bubble.file.totalsize || ""
        }
    }
}
