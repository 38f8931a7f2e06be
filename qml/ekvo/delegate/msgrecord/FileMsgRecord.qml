import QtQuick 2.15
import "../../components"

// A file or a voice clip: its name and size as plain text and the state of its transfer; a voice
// clip plays on a click; a failed sending or receiving offers to try again.
Column {
    id: bubble

    property var record: null
    readonly property var file: record && record.content ? record.content : ({})
    readonly property int filestate: file.filestate !== undefined && file.filestate !== "" ? Number(file.filestate) : -1
    readonly property bool offline: Number(file.filetrantype) === 2
    readonly property bool voice: record && record.msgtype === 1
    // As in the widget bubble: only where it can work (a direct receive that ended has no offer
    // to take again).
    readonly property bool canRetry: !!record && [2, 3, 4, 5, 6, 27, 29].indexOf(filestate) >= 0
        && uitls.fileRetryKind(filestate, Number(file.filetrantype), record.send === true) >= 2
    // A folder shows as one, on disk or as offered, whichever interface sent it.
    readonly property bool folder: !voice && (file.folder === true || uitls.isFolderRecord(String(file.filepath || "")))

    readonly property string stateText: {
        switch (filestate) {
        case 0: return offline ? "离线发送文件成功" : "在线发送文件成功"
        case 1: return offline ? "离线接收文件成功" : "在线接收文件成功"
        case 2: return offline ? "取消离线发送文件" : "取消在线发送文件"
        case 3: return offline ? "已取消离线接收文件" : "已取消在线接收文件"
        case 4: return "服务器超时，请检查网络是否异常"
        case 5: return offline ? "离线发送文件失败" : "在线发送文件失败"
        case 6: return offline ? "离线接收文件失败" : "在线接收文件失败"
        case 7: return "对方取消发送文件"
        case 8: return "对方取消接收文件"
        case 9: return "文件已不存在，无法接收"
        case 27: return "网络异常,传送失败"
        case 28: return "文件命名失败"
        case 29: return "对方网络异常,传送失败"
        case 31: return "文件大小与发送时不符，已拒绝接收"
        case 32: return "文件夹未收全"
        default: return ""
        }
    }

    objectName: voice ? "voiceBubble" : "fileBubble"
    // The width the bubble asks for (its row gives it at most 70 % of the row): the name's line
    // asks for it whatever width the bubble has now, so that a bubble made while its row was
    // narrow widens with the row.
    readonly property real wantedWidth: record && record.width > 0 ? Math.min(220, record.width * 0.7 - 20) : 220
    width: wantedWidth
    spacing: 4

    Row {
        width: bubble.wantedWidth
        spacing: 6
        Image {
            id: typeIcon
            objectName: "fileIcon"
            visible: !bubble.voice
            width: visible ? 24 : 0
            height: 24
            fillMode: Image.PreserveAspectFit
            source: bubble.voice ? "" : bubble.folder ? "qrc:/qml/ekvo/images/icon-folder.png"
                : uitls.recordIconOf(String(bubble.file.suffix || ""), String(bubble.file.filepath || ""))
        }
        FileNameText {
            objectName: "fileName"
            width: parent.width - typeIcon.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 13
            color: "#333333"
            prefix: bubble.voice ? "[语音] " + (bubble.file.second || 0) + "秒" : bubble.folder ? "[文件夹] " : "[文件] "
            name: bubble.voice ? "" : bubble.file.localname || ""
            MouseArea {
                anchors.fill: parent
                enabled: bubble.voice
                onClicked: chatcontroller.startPlayRecord(String(bubble.file.filepath || ""))
            }
        }
    }
    Text {
        objectName: "fileSize"
        visible: !bubble.voice
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#888888"
        text: bubble.file.totalsize || ""
    }
    Text {
        objectName: "fileState"
        visible: bubble.stateText !== "" && !bubble.voice
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: bubble.filestate <= 1 ? "#4a9a4a" : "#e05050"
        text: bubble.stateText
    }
    // A file that is here, or the part of a folder that came: where it lies, and the links that
    // open it or its folder.
    readonly property string path: record && !voice && (filestate === 1 || filestate === 32)
                                   ? chatcontroller.recordFilePath(record.recordId) : ""
    Text {
        objectName: "filePath"
        visible: bubble.path !== ""
        width: parent.width
        elide: Text.ElideMiddle
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#888888"
        text: bubble.path
    }
    Row {
        visible: bubble.path !== ""
        spacing: 12
        Text {
            objectName: "fileOpen"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.underline: true
            color: "#54b3e1"
            text: "打开"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    // 2: the file could not be opened (1: the user chose not to run it).
                    if (chatcontroller.openRecordFile(bubble.record.recordId) === 2)
                        bubble.record.warn("文件打开失败，格式不支持或文件不存在!")
                }
            }
        }
        Text {
            objectName: "fileOpenFolder"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.underline: true
            color: "#54b3e1"
            text: "打开文件夹"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (messagelistcontroller.openFileDir(bubble.path))
                        return
                    var refusal = messagelistcontroller.openFolderOf(bubble.path)
                    if (refusal !== "")
                        bubble.record.warn(refusal)
                }
            }
        }
    }
    Text {
        objectName: "fileRetry"
        visible: bubble.canRetry && !bubble.voice
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.underline: true
        color: "#54b3e1"
        text: bubble.record && bubble.record.send ? "重新发送" : "重新接收"
        MouseArea {
            anchors.fill: parent
            onClicked: {
                var id = Number(bubble.file.id || 0)
                if (!bubble.record.send) {
                    chatcontroller.reDownFile(id, bubble.record.recordId, bubble.record.msgtype)
                    return
                }
                var texts = ["", "未找到该文件信息，无法进行此操作！", "文件已在传输中，无法进行此操作！",
                             "该文件不存在，无法进行此操作！"]
                var result = bubble.record.resendFile(id, bubble.record.msgtype)
                if (result !== 0)
                    bubble.record.warn(texts[result])
            }
        }
    }
}
