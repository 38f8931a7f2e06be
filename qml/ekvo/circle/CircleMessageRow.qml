import QtQuick 2.15

// One row of a circle chat: the sender's name and the time above the bubble of the message's
// kind; sent messages on the right, with their state and the resend link.
Item {
    id: row

    property var message: ({})
    // The message's fields as a plain copy: the engine nulls a reference to the model's row once
    // the row is gone, under the bindings that read it.
    readonly property var msg: message ? ({ "id": message.id, "send": message.send, "msgstate": message.msgstate,
                                            "msgtype": message.msgtype, "content": message.content,
                                            "msgname": message.msgname, "datetime": message.datetime }) : ({})
    property int rowWidth: 400
    // Set to flash the row twice (a mention brought into view); flashed() when done.
    property bool flashing: false

    signal flashed()

    signal resend(int rowId)
    // A failed file, picture or voice clip sent again (fileId: its attachment row).
    signal resendFile(int fileId, int rowId, int msgtype)
    // A received file or picture that failed, fetched again.
    signal receiveAgain(int fileId, int rowId, int msgtype)
    // A picture clicked: its attachment row.
    signal openPicture(var file)
    // A sent text still sending after 20 s: the view marks it timed out.
    signal sendingTimedOut(int rowId)
    // A right click on the bubble: the view asks Core for the record's menu.
    signal menuAsked()
    // Something the user should read (a file that does not open).
    signal notice(string text)

    readonly property bool sent: msg.send === true
    readonly property int msgState: msg.msgstate !== undefined ? msg.msgstate : 1
    readonly property bool failed: sent && [-1, 0, 1, 2, 4, 9, 10].indexOf(msgState) < 0
    readonly property bool attachment: [1, 2, 3].indexOf(msg.msgtype) >= 0
    // A picture whose file is here; empty otherwise.
    readonly property string picturePath: msg.msgtype === 2 && msg.content && msg.content.filepath
                                          && [0, 1].indexOf(Number(msg.content.filestate)) >= 0
                                          ? String(msg.content.filepath) : ""

    width: rowWidth
    height: header.height + loader.height + 14

    Rectangle {
        id: flash
        objectName: "rowFlash"
        anchors.fill: parent
        color: "#ffffff"
        opacity: 0
        SequentialAnimation {
            running: row.flashing
            loops: 2
            PropertyAction { target: flash; property: "opacity"; value: 1 }
            ColorAnimation { target: flash; property: "color"; to: "#5db6dc"; duration: 600 }
            ColorAnimation { target: flash; property: "color"; to: "#ffffff"; duration: 600 }
            onFinished: {
                flash.opacity = 0
                row.flashed()
            }
        }
    }

    Text {
        id: header
        objectName: "rowHeader"
        x: row.sent ? row.width - width - 12 : 12
        y: 4
        width: Math.min(implicitWidth, row.width - 24)
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#7a8a96"
        text: (row.msg.msgname || "") + "  " + (row.msg.datetime || "")
    }

    Loader {
        id: loader
        x: row.sent ? row.width - width - 12 : 12
        y: header.height + 8
        sourceComponent: {
            switch (row.msg.msgtype) {
            case 0: return textBubble
            case 5: return locationBubble
            case 6: return cardBubble
            case 1: case 2: case 3: return fileBubble
            default: return textBubble
            }
        }
    }

    MouseArea {
        objectName: "bubbleMenuArea"
        anchors.fill: loader
        acceptedButtons: Qt.RightButton
        onClicked: row.menuAsked()
    }

    Text {
        objectName: "rowState"
        anchors.right: loader.left
        anchors.rightMargin: 6
        anchors.bottom: loader.bottom
        visible: row.sent && (row.msgState === 0 || row.failed)
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: row.failed ? "#e0524a" : "#999999"
        text: row.msgState === 0 ? "发送中" : "(重新发送)"
        MouseArea {
            anchors.fill: parent
            enabled: row.failed
            onClicked: {
                if (row.attachment)
                    row.resendFile(row.msg.content.id, row.msg.id, row.msg.msgtype)
                else
                    row.resend(row.msg.id)
            }
        }
    }

    Timer {
        interval: 20000
        running: row.sent && row.msgState === 0 && row.msg.msgtype === 0
        onTriggered: row.sendingTimedOut(row.msg.id)
    }

    Component {
        id: textBubble
        CircleTextBubble {
            objectName: "textBubble"
            content: row.msg.msgtype === 0 ? (row.msg.content || "") : "[不支持的消息]"
            sent: row.sent
            maxWidth: row.rowWidth * 0.6
        }
    }
    Component {
        id: locationBubble
        CircleLocationBubble {
            objectName: "locationBubble"
            location: row.msg.content || ({})
            maxWidth: row.rowWidth * 0.6
        }
    }
    Component {
        id: cardBubble
        CircleCardBubble {
            objectName: "cardBubble"
            card: row.msg.content || ({})
        }
    }
    Component {
        id: fileBubble
        CircleFileBubble {
            objectName: "fileBubble"
            file: row.msg.content || ({})
            msgtype: row.msg.msgtype
            recordId: row.msg.id || 0
            sent: row.sent
            onReceiveAgain: row.receiveAgain(file.id, row.msg.id, row.msg.msgtype)
            onOpenPicture: row.openPicture(file)
            onFailed: row.notice(text)
        }
    }
}
