import QtQuick 2.15
import QtQuick.Controls 2.15
import CustomControls 1.0
import "components"

// The files of one chat beside its records ("文件传送"): each file's name, size, progress and
// state, receiving (into the download folder or where the user saves it), cancelling, and moving
// a direct sending to the file server; receiving, saving or cancelling all at once. An emptied
// list is dropped, and the chat's next transfer brings a new one.
Rectangle {
    id: view

    property string ekid: ""
    property var files: chatcontroller.getFileModel(ekid, 3)
    property bool receiving: chatcontroller.hasRecvFile(ekid)
    readonly property int count: rows.count

    objectName: "fileTransView"
    width: 260
    color: "#f7f9fa"
    border.color: "#d6dde3"

    function refresh() { receiving = chatcontroller.hasRecvFile(ekid) }

    // A save dialog starts in the folder of the last download (the home folder while none is
    // stored).
    function openInDownloadFolder(dialog) {
        dialog.folder = String(settings.getValue("downloadpath", "filetranspath", ""))
        dialog.open()
    }

    // The list is given up once it is empty (the controller drops it) and fetched again when a
    // transfer of this chat starts.
    function release() {
        if (!files || chatcontroller.getFileCount(ekid) !== 0)
            return
        files = null
        chatcontroller.delFileModel(ekid)
    }
    function attach(peer) {
        if (peer === ekid && !files)
            files = chatcontroller.getFileModel(ekid, 3)
    }

    Connections {
        target: chatcontroller
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onCloseFileTransView() { view.release() }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenFileTransView(peerEkid) { view.attach(peerEkid) }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenSendFileTransView(iEkid) { view.attach(iEkid) }
    }

    Text {
        id: title
        x: 10
        y: 8
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.bold: true
        color: "#333333"
        text: "文件传送"
    }

    ListView {
        id: rows
        objectName: "fileTransList"
        anchors.top: title.bottom
        anchors.bottom: actions.top
        anchors.topMargin: 6
        width: parent.width
        clip: true
        spacing: 4
        model: view.files
        onCountChanged: view.refresh()
        delegate: Rectangle {
            objectName: "fileTransRow_" + model.msgid
            width: ListView.view.width - 8
            x: 4
            height: column.height + 12
            radius: 4
            color: "#ffffff"
            border.color: "#e1e6ea"
            Column {
                id: column
                x: 8
                y: 6
                width: parent.width - 16
                spacing: 3
                FileNameText {
                    objectName: "transName"
                    width: parent.width
                    font.pixelSize: 12
                    color: "#333333"
                    prefix: model.send ? "发送: " : "接收: "
                    name: model.localname || ""
                }
                Rectangle {
                    width: parent.width
                    height: 4
                    color: "#e6e6e6"
                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, Number(model.progress) || 0))
                        height: parent.height
                        color: "#54b3e1"
                    }
                }
                Text {
                    objectName: "transSpeed"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#888888"
                    text: (model.donesize || "0B") + "/" + (model.totalsize || "") + "  " + (model.speed || "")
                }
                // A folder's links and special files are not sent.
                Text {
                    objectName: "transLeftOut"
                    width: parent.width
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#e05050"
                    text: model.extra && model.extra.leftout ? String(model.extra.leftout) : ""
                }
                Row {
                    spacing: 10
                    Text {
                        objectName: "receiveLink"
                        visible: !model.send && !model.clickbtn
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: "#54b3e1"
                        text: "接收"
                        MouseArea { anchors.fill: parent; onClicked: chatcontroller.downloadFile(view.ekid, index) }
                    }
                    Text {
                        objectName: "saveAsLink"
                        visible: !model.send && !model.clickbtn
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: "#54b3e1"
                        text: "另存为"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                saveAs.msgid = model.msgid
                                view.openInDownloadFolder(saveAs)
                            }
                        }
                    }
                    Text {
                        objectName: "offlineLink"
                        visible: model.offlineswitch && model.filetrantype !== -1 && !model.clickbtn
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: "#54b3e1"
                        text: "转离线传"
                        MouseArea { anchors.fill: parent; onClicked: chatcontroller.changeFileTransType(view.ekid, index) }
                    }
                    Text {
                        objectName: "cancelLink"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: "#e05050"
                        text: "取消"
                        MouseArea { anchors.fill: parent; onClicked: chatcontroller.cancelFile(view.ekid, index) }
                    }
                }
            }
        }
    }

    Row {
        id: actions
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        x: 10
        spacing: 12
        Text {
            objectName: "receiveAllLink"
            visible: view.receiving
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#54b3e1"
            text: "全部接收"
            MouseArea { anchors.fill: parent; onClicked: chatcontroller.downloadFiles(view.ekid) }
        }
        Text {
            objectName: "saveAllLink"
            visible: view.receiving
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#54b3e1"
            text: "全另存为"
            MouseArea { anchors.fill: parent; onClicked: view.openInDownloadFolder(saveAll) }
        }
        Text {
            objectName: "cancelAllLink"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#e05050"
            text: "全部取消"
            MouseArea { anchors.fill: parent; onClicked: chatcontroller.cancelFiles(view.ekid) }
        }
    }

    // The dialog does not block: rows may come and go while it is open, so the file is found again
    // by its record when a name is chosen; a file gone meanwhile is left alone.
    FileChooser {
        id: saveAs
        property int msgid: -1
        objectName: "saveAsChooser"
        title: "另存为"
        selectExisting: false
        onAccepted: {
            var row = view.files ? view.files.indexByMsgId(msgid) : -1
            if (row >= 0)
                chatcontroller.downloadFile(view.ekid, row, fileUrl)
        }
    }
    FileChooser {
        id: saveAll
        objectName: "saveAllChooser"
        title: "全另存为"
        selectFolder: true
        onAccepted: chatcontroller.downloadFiles(view.ekid, fileUrl)
    }
}
