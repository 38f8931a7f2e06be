import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "../components"

// The pictures of one circle, one at a time: opened on a picture with the circle's earlier and
// later pictures; a thumbnail's full picture is fetched, with its progress, and shown once here;
// "复制" puts it on the clipboard.
Window {
    id: viewer

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(viewer.close)
    }
    objectName: "circlePictureViewer"

    property string circleid: ""
    property int recordId: -1
    property string shown: ""
    property real progress: 0
    property string failure: ""

    title: failure !== "" ? failure : "图片查看"
    width: 640
    height: 480
    color: "#202020"

    function display(record) {
        recordId = record
        progress = 0
        failure = ""
        var file = circlecontroller.getImageFileInfo(record)
        shown = file.filepath ? String(file.filepath) : ""
        if (Number(file.imagetype) === 1)
            circlecontroller.downloadImageFile(record)
    }

    function openOn(circle, record) {
        circleid = circle
        neighbours.earlier = circlecontroller.getPreImageList(circle, String(record))
        neighbours.later = circlecontroller.getNextImageList(circle, String(record))
        display(record)
        visible = true
        raise()
        requestActivate()
    }

    Image {
        objectName: "viewerPicture"
        anchors.fill: parent
        anchors.margins: 40
        fillMode: Image.PreserveAspectFit
        cache: false
        source: viewer.shown
    }
    Text {
        objectName: "viewerProgress"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        visible: viewer.progress > 0 && viewer.progress < 100
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#ffffff"
        text: viewer.progress.toFixed(1) + "%"
    }
    Text {
        objectName: "viewerFailure"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        visible: viewer.failure !== ""
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#ffb0a8"
        text: viewer.failure
    }
    PictureNeighbours {
        id: neighbours
        current: viewer.recordId
        onStepped: viewer.display(record)
    }

    PictureCopyButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        picture: viewer.shown
        onFailed: notice.show(text)
    }
    NoticeBox { id: notice }

    Connections {
        target: circlecontroller
        // unpaired: download progress of pictures, named by their record: it follows the one shown.
        function onDownloadImageProcess(msgid, progress) {
            if (msgid === viewer.recordId)
                viewer.progress = progress
        }
        // unpaired: download progress of pictures, named by their record: it follows the one shown.
        function onDownloadImageFileOver(msgid, flag) {
            if (msgid !== viewer.recordId)
                return
            viewer.progress = 0
            if (flag === 0)
                viewer.shown = String(circlecontroller.getImageFileInfo(msgid).filepath || "")
            else
                viewer.failure = "原图下载失败，请稍后再试！"
        }
    }
}
