import QtQuick 2.15
import QtQuick.Window 2.15

// A picture: the full picture once it is at hand, else its thumbnail; a click asks the chat
// window's viewer for it. A received picture that did not come says so, and a failed one is
// fetched again from its link.
Item {
    id: bubble

    property var record: null
    readonly property var file: record && record.content ? record.content : ({})
    readonly property string path: file.filepath ? String(file.filepath) : ""
    readonly property int filestate: file.filestate !== undefined && file.filestate !== null && file.filestate !== ""
                                     ? Number(file.filestate) : -1
    readonly property bool sent: record !== null && record.send === true
    readonly property bool atHand: filestate === 0 || filestate === 1
    readonly property bool receiveFailed: !sent && [4, 6, 27].indexOf(filestate) >= 0
    // A picture on its way out is named; its state shows beneath the bubble.
    readonly property string stateText: sent ? uitls.shownFileName(String(file.localname || ""))
                                             : filestate === 9 ? "文件不存在,无法接收" : receiveFailed ? "接收失败" : "接收中..."

    objectName: "imageBubble"
    implicitWidth: atHand ? picture.width : waiting.width
    implicitHeight: atHand ? picture.height : waiting.height

    Image {
        id: picture
        objectName: "bubblePicture"
        visible: bubble.atHand
        width: Math.min(160, sourceSize.width > 0 ? sourceSize.width : 160)
        height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0.75)
        fillMode: Image.PreserveAspectFit
        source: bubble.atHand ? bubble.path : ""
        // A picture that does not load may carry a wrong suffix: it gets the one of its real type,
        // and its row follows it.
        onStatusChanged: {
            if (status !== Image.Error || !bubble.file.id || String(source).indexOf("file:///") !== 0)
                return
            var renamed = uitls.defineImageFormat(String(source))
            if (renamed.indexOf("file:///") !== 0)
                return
            core.updateFileMsgRecord(Number(bubble.file.id), renamed)
            source = renamed
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: bubble.record.pictureAsked(bubble.record.recordId, bubble.path)
    }
    Row {
        id: waiting
        visible: !bubble.atHand
        spacing: 8
        Text {
            objectName: "pictureState"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: bubble.receiveFailed || bubble.filestate === 9 ? "#e05050" : "#888888"
            text: "[图片] " + bubble.stateText
        }
        Text {
            objectName: "pictureReceiveAgain"
            visible: bubble.receiveFailed
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.underline: true
            color: "#54b3e1"
            text: "点击重新接收"
            MouseArea {
                anchors.fill: parent
                onClicked: chatcontroller.reDownFile(Number(bubble.file.id || 0), bubble.record.recordId, 2)
            }
        }
    }
}
