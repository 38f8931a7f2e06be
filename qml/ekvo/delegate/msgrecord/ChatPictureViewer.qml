import QtQuick 2.15
import QtQuick.Window 2.15
import "../../components"

// The picture viewer of one chat window: one window for every picture bubble, so a reload of the
// record list (a download ending, a new message) never takes it away. Opened on a picture with the
// conversation's earlier and later pictures, which its arrows step through. Shows the full picture
// once at hand, else the thumbnail while the full one is fetched; "复制" puts it on the clipboard.
Window {
    id: viewer

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(viewer.close)
    }
    objectName: "pictureViewer"

    property int recordId: -1
    property real progress: 0
    property string shown: ""

    title: "图片查看"
    width: 640
    height: 480

    // peer: the colleague of the conversation; record: the picture's record id.
    function openOn(peer, record, thumbnail) {
        neighbours.earlier = chatcontroller.getPreImageList(peer, String(record))
        neighbours.later = chatcontroller.getNextImageList(peer, String(record))
        display(record, thumbnail)
        show()
        raise()
        requestActivate()
    }

    // A picture stepped to shows what its record holds until its full picture comes.
    function display(record, thumbnail) {
        recordId = record
        progress = 0
        title = "图片查看"
        var full = chatcontroller.getImageFileInfo(record)
        shown = full.imagetype === 0 || !thumbnail ? String(full.filepath || "") : thumbnail
        if (full.imagetype !== 0)
            chatcontroller.downloadImageFile(record)
    }

    Rectangle { anchors.fill: parent; color: "#202020" }
    // The room for the picture: above the copy button, clear of the window's edges.
    Item {
        id: pictureRoom
        anchors { fill: parent; margins: 10; bottomMargin: copyButton.height + 16 }
    }
    FittedPicture {
        objectName: "viewerPicture"
        room: pictureRoom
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
    PictureNeighbours {
        id: neighbours
        current: viewer.recordId
        onStepped: viewer.display(record, "")
    }
    PictureCopyButton {
        id: copyButton
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        picture: viewer.shown
        onFailed: notice.show(text)
    }
    NoticeBox { id: notice }
    Connections {
        target: chatcontroller
        // unpaired: download progress of pictures, named by their record: it follows the one shown.
        function onDownloadImageProcess(msgid, progress) {
            if (msgid === viewer.recordId)
                viewer.progress = progress
        }
        // unpaired: download progress of pictures, named by their record: it follows the one shown.
        function onDownloadImageFileOver(msgid, flag) {
            if (msgid !== viewer.recordId)
                return
            if (flag === 0)
                viewer.shown = String(chatcontroller.getImageFileInfo(msgid).filepath)
            else
                viewer.title = "原图下载失败，请稍后再试！"
        }
    }
}
