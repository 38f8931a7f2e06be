import QtQuick 2.15

// One row of a circle chat: the sender's name and the time above the bubble of the message's
// kind; sent messages on the right, with their state and the resend link.
Item {
    id: row

    // The row's record (a model row); it reads null once the model has let the row go, so the row
    // reads it through field().
    property var message: ({})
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
    // A right click on the sender's name: the view asks Core for the member menu.
    signal senderMenuAsked()
    // Something the user should read (a file that does not open).
    signal notice(string text)

    readonly property bool sent: field("send", false) === true
    readonly property int msgState: field("msgstate", 1)
    readonly property int msgType: field("msgtype", -1)
    readonly property bool failed: sent && [-1, 0, 1, 2, 4, 9, 10].indexOf(msgState) < 0
    readonly property bool attachment: [1, 2, 3].indexOf(msgType) >= 0
    // A picture whose file is here; empty otherwise.
    readonly property string picturePath: {
        var content = field("content", null)
        return msgType === 2 && content && content.filepath && [0, 1].indexOf(Number(content.filestate)) >= 0
               ? String(content.filepath) : ""
    }

    // A field of the message; the fallback when it has none or the row is gone.
    function field(name, fallback) {
        var value = row.message ? row.message[name] : undefined
        return value === undefined || value === null ? fallback : value
    }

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
        text: field("msgname", "") + "  " + field("datetime", "")
    }

    TextMetrics {
        id: senderName
        font: header.font
        text: field("msgname", "")
    }

    MouseArea {
        objectName: "senderMenuArea"
        x: header.x
        y: header.y
        width: Math.min(senderName.advanceWidth, header.width)
        height: header.height
        acceptedButtons: Qt.RightButton
        onClicked: row.senderMenuAsked()
    }

    Loader {
        id: loader
        x: row.sent ? row.width - width - 12 : 12
        y: header.height + 8
        sourceComponent: {
            switch (row.msgType) {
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
                    row.resendFile(field("content", {}).id, field("id", 0), row.msgType)
                else
                    row.resend(field("id", 0))
            }
        }
    }

    Timer {
        interval: 20000
        running: row.sent && row.msgState === 0 && row.msgType === 0
        onTriggered: row.sendingTimedOut(field("id", 0))
    }

    Component {
        id: textBubble
        CircleTextBubble {
            objectName: "textBubble"
            content: row.msgType === 0 ? field("content", "") : "[不支持的消息]"
            sent: row.sent
            maxWidth: row.rowWidth * 0.6
        }
    }
    Component {
        id: locationBubble
        CircleLocationBubble {
            objectName: "locationBubble"
            location: row.field("content", {})
            maxWidth: row.rowWidth * 0.6
        }
    }
    Component {
        id: cardBubble
        CircleCardBubble {
            objectName: "cardBubble"
            card: row.field("content", {})
        }
    }
    Component {
        id: fileBubble
        CircleFileBubble {
            objectName: "fileBubble"
            file: row.field("content", {})
            msgtype: row.msgType
            recordId: row.field("id", 0)
            sent: row.sent
            onReceiveAgain: row.receiveAgain(file.id, row.field("id", 0), row.msgType)
            onOpenPicture: row.openPicture(file)
            onFailed: row.notice(text)
        }
    }
}
