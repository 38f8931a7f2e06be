import QtQuick 2.15
import "../components"

// A picture, voice clip or file of the circle: the picture at hand (its thumbnail while the full
// one is not), else the file's name and size as plain text, with the state of its transfer and
// the link that fetches a failed received one again; a file that is here opens, or its folder.
Rectangle {
    id: bubble

    property var file: ({})
    property int msgtype: 3
    property int recordId: 0
    property bool sent: false

    signal receiveAgain()
    signal openPicture()
    // What went wrong with a click, for the window to tell.
    signal failed(string text)

    readonly property string path: file.filepath ? String(file.filepath) : ""
    readonly property int fileState: file.filestate !== undefined && file.filestate !== null ? Number(file.filestate) : -1
    readonly property bool pictureAtHand: msgtype === 2 && (fileState === 0 || fileState === 1)
    // A received file or picture whose download ended without it.
    readonly property bool receiveFailed: !sent
        && (msgtype === 3 ? [3, 4, 6, 23, 27, 28].indexOf(fileState) >= 0 : msgtype === 2 && [4, 6, 27].indexOf(fileState) >= 0)

    function stateText() {
        if (msgtype === 2)
            return fileState === 9 ? "文件不存在,无法接收" : receiveFailed ? "接收失败" : ""
        if (msgtype !== 3)
            return ""
        switch (fileState) {
        case 0: return "离线发送文件成功"
        case 1: return "离线接收文件成功"
        case 2: return "取消离线发送文件"
        case 3: return "已取消离线接收文件"
        case 4: return "服务器超时，请检查网络是否异常"
        case 5: return "离线发送文件失败"
        case 6: return "离线接收文件失败"
        case 9: return "文件已不存在，无法接收"
        case 31: return "文件大小与发送时不符，已拒绝接收"
        default: return ""
        }
    }

    width: pictureAtHand ? picture.width + 12 : 240
    height: pictureAtHand ? picture.height + 12 : details.height + 16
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
        MouseArea {
            anchors.fill: parent
            onClicked: bubble.openPicture()
        }
    }
    Column {
        id: details
        visible: !bubble.pictureAtHand
        x: 10
        y: 8
        width: parent.width - 20
        spacing: 4
        FileNameText {
            objectName: "fileName"
            width: parent.width
            font.pixelSize: 13
            color: "#333333"
            prefix: bubble.msgtype === 2 ? "[图片] " : bubble.msgtype === 1 ? "[语音] " : "[文件] "
            name: bubble.file.localname || ""
            MouseArea {
                anchors.fill: parent
                enabled: bubble.msgtype === 1 && bubble.path !== ""
                onClicked: chatcontroller.startPlayRecord(bubble.path)
            }
        }
        Text {
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: "#888888"
            text: bubble.file.totalsize || ""
        }
        Row {
            readonly property bool atHand: bubble.msgtype === 3 && [0, 1].indexOf(bubble.fileState) >= 0 && bubble.path !== ""
            visible: atHand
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
                    // 2: the file could not be opened (1: the user chose not to run it).
                    onClicked: if (circlecontroller.openRecordFile(bubble.recordId) === 2) bubble.failed("文件打开失败，格式不支持或文件不存在!")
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
                            bubble.failed(refusal)
                    }
                }
            }
        }
        Row {
            spacing: 8
            visible: fileStateText.text !== "" || retry.visible
            Text {
                id: fileStateText
                objectName: "fileState"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: bubble.receiveFailed || bubble.fileState === 9 ? "#e0524a" : "#888888"
                text: bubble.stateText()
            }
            Text {
                id: retry
                objectName: "fileReceiveAgain"
                visible: bubble.receiveFailed
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.underline: true
                color: "#54b3e1"
                text: bubble.msgtype === 2 ? "点击重新接收" : "重新接收"
                MouseArea {
                    anchors.fill: parent
                    onClicked: bubble.receiveAgain()
                }
            }
        }
    }
}
