import QtQuick 2.15

// One record of the chat view: time, then the bubble on the sender's side with the record's
// delivery state beneath a sent one; a notice record is a system line in the middle. The bubble by message type; peer text shows as plain text
// or as the escaped mark-up the model gives.
Item {
    id: row

    property string peer: ""
    property int recordId: 0
    property int msgtype: 0
    property bool send: false
    property string senderName: ""
    property var content
    property string datetime: ""
    // The time row above the record; the chat view draws one where the model says.
    property bool showTime: true
    property int msgstate: 0
    property int sign: 0

    // Tells the user why an action on the record's bubble failed: the chat window of the peer shows
    // it; a window of its own (消息记录) shows it there.
    property var warn: function(text) { chatcontroller.sysWarnDisplay(peer, text) }
    // Sends the record's failed file again; chatcontroller.reSendFile's result. The chat window
    // puts its own in place, which follows the file to its new record.
    property var resendFile: function(fileId, msgtype) { return chatcontroller.reSendFile(fileId, recordId, msgtype) }

    signal resend(int id)
    signal timedOut(int id)
    signal readAsked(int id)
    signal menuAsked(int id)
    signal pictureAsked(int id, string thumbnail)

    // A picture whose file is here: its menu offers to open, copy and save it.
    readonly property bool pictureAtHand: msgtype === 2 && !!content && content.filepath !== undefined
                                          && [0, 1].indexOf(Number(content.filestate)) >= 0

    readonly property bool notice: msgtype === 8

    objectName: "record_" + recordId
    height: column.height + 12

    readonly property string bubbleFile: {
        switch (msgtype) {
        case 1: case 3: return "FileMsgRecord.qml"
        case 2: return "ImageMsgRecord.qml"
        case 5: return "MapMsgRecord.qml"
        case 7: return "ShakeMsgRecord.qml"
        case 8: return "NoticeMsgRecord.qml"
        case 10: case 255: case -1: return "CardMsgRecord.qml"
        default: return "TextMsgRecord.qml"
        }
    }

    // A call record keeps its kind in msgstate: it has no delivery state, no resend, no timer.
    readonly property bool delivered: send && msgtype !== 10 && msgtype !== 3 && msgtype !== 11
    // What a sent record's state shows; a failure offers the resend link.
    readonly property bool failed: delivered && msgtype !== 7 && msgtype !== 9
                                   && [0, 4, 1, -1, 2, 9, 10].indexOf(msgstate) < 0
    readonly property string stateText: {
        if (!delivered)
            return ""
        switch (msgstate) {
        case 0: return "发送中"
        case 2: return "已发送"
        case 4: return "(离线消息)"
        case 1: return sign === 2 ? "已读" : "已送达"
        case 9: return "已送达"
        case 6: return "未登录，发送失败"
        case 7: return "发送超时"
        default: return "发送失败"
        }
    }

    // A text still sending after 20 s has timed out.
    Timer {
        running: row.delivered && row.msgstate === 0
        interval: 20000
        onTriggered: row.timedOut(row.recordId)
    }

    Column {
        id: column
        y: 6
        width: parent.width
        spacing: 3

        Text {
            objectName: "recordTime"
            visible: row.showTime
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: "#999999"
            text: row.datetime
        }
        Text {
            visible: !row.send && !row.notice
            x: 12
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: row.senderName
        }
        Rectangle {
            id: bubble
            objectName: "bubble"
            x: row.notice ? (parent.width - width) / 2 : row.send ? parent.width - width - 12 : 12
            // As wide as its content, which takes what it needs up to the loader's maxWidth: the
            // bubble gives its content no width of its own, since the implicit width of a content
            // that wraps or fills its width follows the width it is given.
            width: loader.width + 20
            height: loader.height + 16
            radius: 6
            color: row.notice ? "#ececec" : row.send ? "#cfe9f7" : "#ffffff"
            border.color: row.notice ? "#cecece" : "#d6dde3"

            Loader {
                id: loader
                // The most the content may take: a speech bubble 70 % of the row, a system line in
                // the middle the row's width but the margins.
                readonly property real maxWidth: (row.notice ? row.width - 24 : row.width * 0.7) - 20
                x: 10
                y: 8
                source: row.bubbleFile
                onLoaded: item.record = row
            }
            Rectangle {
                objectName: "receiptCover"
                visible: !row.send && row.sign === 1
                anchors.fill: parent
                radius: 6
                color: "#f2f2f2"
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#54b3e1"
                    text: "回执消息，点击查看"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: row.readAsked(row.recordId)
                }
            }
            MouseArea {
                anchors.fill: parent
                z: -1
                acceptedButtons: Qt.RightButton
                onClicked: row.menuAsked(row.recordId)
            }
        }
        Row {
            visible: row.stateText !== ""
            x: bubble.x + bubble.width - width
            spacing: 6
            Text {
                objectName: "recordState"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: row.failed ? "#e05050" : "#999999"
                text: row.stateText
            }
            Text {
                objectName: "resendLink"
                visible: row.failed
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.underline: true
                color: "#54b3e1"
                text: "重新发送"
                MouseArea {
                    anchors.fill: parent
                    onClicked: row.resend(row.recordId)
                }
            }
        }
    }
}
