import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "components"

// The voice call with one colleague: his picture, name and phone, the state of the call and its
// duration, "接听" for an incoming call, "挂断" and "静音". The call itself and its records go through
// callcontroller; the window closes itself 2 s after the call ended.
Window {
    id: callView

    property string ekid: ""
    property string name: ""
    property string orgid: ""
    property bool incoming: false
    property int seconds: 0
    // Set once the close after the end has come.
    property bool closingDown: false
    property string stateText: incoming ? "来电中..." : "正在连接..."
    // The record kinds.
    readonly property int placedKind: 0
    readonly property int missedKind: 1
    readonly property int answeredKind: 2

    objectName: "callView"
    title: "通话 - " + name
    width: 300
    height: 430
    color: "#ffffff"

    // Places the call (outgoing) or waits for the user's answer (incoming).
    function begin() {
        if (incoming)
            return
        if (callcontroller.call(ekid) === 1) {
            stateText = "暂不支持多路通话"
            endTimer.start()
        }
    }

    // The call under way is with this window's colleague: a window still closing after its own
    // call, or refused as a second one, leaves the next call's state and commands alone.
    function ownCall() {
        return callcontroller.currentPeer() === ekid
    }

    function record(kind) {
        callcontroller.addCallRecord(ekid, name, true, seconds, kind)
    }

    // The call is over: the counter stops and the window goes 2 s later.
    function end(text) {
        if (endTimer.running)
            return false
        endTimer.start()
        counter.stop()
        if (text !== "")
            stateText = text
        return true
    }

    function agree() {
        answerButton.visible = false
        if (!counter.running)
            counter.start()
        callcontroller.agree()
    }

    function hangUp() {
        if (closingDown)
            return
        if (incoming && seconds === 0) {
            if (endTimer.running)
                return
            callcontroller.refuse()
            endTimer.start()
            // A refused call was never answered: it is recorded as missed.
            record(missedKind)
            return
        }
        callcontroller.stop(incoming)
        if (end("正在结束通话..."))
            record(incoming ? answeredKind : placedKind)
    }

    function commandArrived(cmd) {
        if (cmd === 7) {
            stateText = "正在呼叫..."
        } else if (cmd === 2) {
            if (!counter.running)
                counter.start()
        } else if (cmd === 3) {
            var unanswered = seconds === 0
            if (end(unanswered ? "对方不方便接听..." : "") && unanswered)
                record(placedKind)
        } else if (cmd === 5) {
            if (seconds > 0) {
                if (end("对方已结束通话..."))
                    record(answeredKind)
            } else if (incoming) {
                if (end("正在结束通话..."))
                    record(missedKind)
            } else if (end("对方无应答...")) {
                record(placedKind)
            }
        }
    }

    function stateArrived(state) {
        if (endTimer.running)
            return
        var texts = { 1: "无法连接...", 2: "对方无应答...", 3: "对方不在线...", 4: "对方正忙..." }
        endTimer.start()
        stateText = texts[state] || ""
        record(placedKind)
    }

    Timer {
        id: counter
        interval: 1000
        repeat: true
        onTriggered: {
            callView.stateText = "通话时间: " + callcontroller.formatTime(callView.seconds)
            callView.seconds++
        }
    }

    Timer {
        id: endTimer
        interval: 2000
        onTriggered: {
            callView.closingDown = true
            callView.close()
        }
    }

    Connections {
        target: callcontroller
        // unpaired: the state of the one call under way, pushed; its colleague's window takes it.
        function onCallState(state) { if (callView.ownCall()) callView.stateArrived(state) }
        // unpaired: the commands of the one call under way, pushed; its colleague's window takes them.
        function onRecvAudioCmd(cmd) { if (callView.ownCall()) callView.commandArrived(cmd) }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        spacing: 14
        PersonPicture {
            objectName: "callPicture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            height: 60
            sourceSize: Qt.size(120, 120)
            ekid: callView.ekid
            orgid: callView.orgid
        }
        Text {
            objectName: "callName"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.bold: true
            color: "#333333"
            text: callView.name
        }
        Text {
            objectName: "callPhone"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#333333"
            text: core.getPhoneByEkid(callView.ekid)
        }
        Text {
            objectName: "callState"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: callView.stateText
        }
        Button {
            id: answerButton
            objectName: "callAgree"
            visible: callView.incoming
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 40
            text: "接听"
            onPressed: callView.agree()
        }
        Button {
            objectName: "callHangup"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 40
            text: "挂断"
            onPressed: callView.hangUp()
        }
        Button {
            objectName: "callMute"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 40
            checkable: true
            text: checked ? "取消静音" : "静音"
            onToggled: callcontroller.setMute(checked)
        }
    }

    // Closing the window hangs up or refuses first.
    onClosing: {
        if (!closingDown)
            hangUp()
    }

    Component.onCompleted: {
        windowcontroller.setProgramIcon(callView)
        begin()
    }
}
