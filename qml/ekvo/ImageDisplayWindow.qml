import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// The picture viewer of one-to-one, circle and group-sending records: opened on a picture's
// attachment with the conversation's earlier and later pictures (record ids; the last entry of
// each is the nearest).
// A thumbnail's full picture is fetched through the conversation's chat controller, with its
// progress, and shown once here; "复制" puts the shown picture on the clipboard, "另存为" copies it
// to a chosen file.
FramelessWindow {
    id: viewer
    objectName: "imageDisplayWindow"

    // 0 one-to-one, 1 circle, 2 group sending: which controller keeps the pictures.
    property int category: 0
    property int recordId: -1
    property string shown: ""
    property string localname: ""
    property real progress: 0
    property string failure: ""

    readonly property var controller: [chatcontroller, circlecontroller, grouptranscontroller][category] || chatcontroller

    title: failure !== "" ? failure : "图片查看"
    width: 720
    height: 540
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false

    onBtnCloseClicked: viewer.hide()
    onBtnMinClicked: viewer.showMinimized()
    onBtnMaxClicked: viewer.visibility === Window.Maximized ? viewer.showNormal() : viewer.showMaximized()

    function showFile(file) {
        shown = file.filepath ? String(file.filepath) : ""
        localname = file.localname ? String(file.localname) : ""
    }

    // picture: the attachment map of the record (its "msgid", "category", "filepath", "imagetype").
    function openOn(picture, before, after) {
        category = Number(picture.category || 0)
        neighbours.earlier = before || []
        neighbours.later = after || []
        display(Number(picture.msgid), picture)
    }

    function display(record, file) {
        recordId = record
        progress = 0
        failure = ""
        var info = file || controller.getImageFileInfo(record)
        showFile(info)
        if (Number(info.imagetype) === 1)
            controller.downloadImageFile(record)
    }

    function saveAs() {
        if (shown === "")
            return
        var name = localname !== "" ? localname : shown.substring(shown.lastIndexOf("/") + 1)
        var suffix = name.indexOf(".") >= 0 ? name.substring(name.lastIndexOf(".") + 1) : "png"
        var chosen = core.chooseDir(name, suffix, String(settings.getValue("downloadpath", "filetranspath", "")))
        if (chosen !== "" && !core.moveFile(shown, "file://" + chosen))
            notice.show("保存失败")
    }

    Rectangle {
        anchors.fill: parent
        color: "#202020"
    }
    // The room for the picture: above the buttons, clear of the window's edges.
    Item {
        id: pictureRoom
        anchors { fill: parent; margins: 40; bottomMargin: saveAsButton.height + 16 }
    }
    FittedPicture {
        objectName: "viewerPicture"
        room: pictureRoom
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
        onStepped: viewer.display(record, null)
    }
    PictureCopyButton {
        anchors.right: saveAsButton.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        picture: viewer.shown
        onFailed: notice.show(text)
    }
    Button {
        id: saveAsButton
        objectName: "viewerSaveAs"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        visible: viewer.shown !== ""
        text: "另存为"
        onClicked: viewer.saveAs()
    }

    NoticeBox { id: notice }

    Connections {
        target: viewer.controller
        ignoreUnknownSignals: true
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
                viewer.showFile(viewer.controller.getImageFileInfo(msgid))
            else
                viewer.failure = "原图下载失败，请稍后再试！"
        }
    }
}
