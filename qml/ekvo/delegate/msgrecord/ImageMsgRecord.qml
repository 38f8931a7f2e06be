import QtQuick 2.15
import QtQuick.Window 2.15

// A picture: the full picture once it is at hand, else its thumbnail; a click opens the viewer,
// which fetches the full picture when it is not at hand yet.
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
        onClicked: viewer.open()
    }

    Window {
        id: viewer
        objectName: "pictureViewer"
        title: "图片查看"
        width: 640
        height: 480
        property real progress: 0
        property string shown: ""
        function open() {
            var full = chatcontroller.getImageFileInfo(bubble.record.recordId)
            shown = full.imagetype === 0 ? String(full.filepath) : bubble.path
            if (full.imagetype !== 0)
                chatcontroller.downloadImageFile(bubble.record.recordId)
            show()
        }
        Rectangle { anchors.fill: parent; color: "#202020" }
        Image {
            objectName: "viewerPicture"
            anchors.fill: parent
            anchors.margins: 10
            fillMode: Image.PreserveAspectFit
            cache: false
            source: viewer.shown
        }
        Text {
            objectName: "viewerProgress"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            color: "#ffffff"
            visible: viewer.progress > 0 && viewer.progress < 100
            text: viewer.progress.toFixed(1) + "%"
        }
        Connections {
            target: chatcontroller
            function onDownloadImageProcess(msgid, progress) {
                if (bubble.record && msgid === bubble.record.recordId)
                    viewer.progress = progress
            }
            function onDownloadImageFileOver(msgid, flag) {
                if (!bubble.record || msgid !== bubble.record.recordId)
                    return
                if (flag === 0)
                    viewer.shown = String(chatcontroller.getImageFileInfo(msgid).filepath)
                else
                    viewer.title = "原图下载失败，请稍后再试！"
            }
        }
    }
}
