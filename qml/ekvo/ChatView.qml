import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "delegate/msgrecord"
import "components"
import "delegate/msgrecord/recordfiles.js" as RecordFiles
import "delegate/message/entrypictures.js" as Pictures

// The chat window with one colleague (or another device of the user's own): the colleague's
// presence, the records, older ones on request, the remote-desktop buttons with their state, and
// the bottom bar that sends texts (Return or Ctrl+Return, as chat/enterToSend says), files,
// pictures, voice clips, window shakes and receipt requests. Nothing is sent while the user is
// off line; a shake goes only to a colleague who is on line.
Window {
    id: chatView
    // Opened, the window takes what is typed next.
    onVisibleChanged: if (visible) input.forceActiveFocus()

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(chatView.close)
    }

    property string ekid: ""
    property string name: ""
    // The other device's identifier when the user chats with one of his own devices.
    property string deviceUuid: ""
    // The logged-in organisation, for pictures.
    property string orgid: ""
    // The colleague's picture, the window's icon.
    readonly property string path: Pictures.personPicture(ekid, orgid)
    property var records: chatcontroller.getModel(ekid)
    property bool moreRecords: false
    // The answer of the last remote-control request: its "key" ends it.
    property var remoteControl: ({})
    // No message uuid chosen: the controller takes a new one.
    readonly property string noUuid: "{00000000-0000-0000-0000-000000000000}"
    // The window's one picture viewer, made on the first click: a reload of the record list
    // never takes it away.
    property var pictureViewer: null
    // The user's own presence and the colleague's, as last reported (0 on line, 1 off line, 10 on
    // line awaiting confirmation), and on which kinds of client the colleague is on line (1 a
    // computer, 2 a phone, 3 both, 0 not known).
    property int ownState: onlinestatcontroller.getOnlineStat()
    property int peerState: onlinestatcontroller.getOnlineStatEkid(ekid)
    property int peerClients: peerState === 1 ? 0 : onlinestatcontroller.getPcOrPhoneStatEkid(ekid)
    readonly property string offlineRefusal: "您已处于离线状态，无法发送信息，请上线后再次尝试"

    objectName: "chatView_" + ekid
    title: name !== "" ? name : ekid
    width: 520
    height: 600
    color: "#f4f6f8"

    function windowKey() {
        var key = { "ekid": ekid }
        if (deviceUuid !== "")
            key.uuid = deviceUuid
        return chatwindowmanager.getKey(key)
    }

    // Off line, the user is told so and nothing goes out.
    function offline() {
        if (onlinestatcontroller.getOnlineStat() === 0)
            return false
        showWarning(offlineRefusal)
        return true
    }

    // What the header says of the colleague: off line while either side is, else the kinds of
    // client he is on line with. Nothing for the user's own other device.
    function presenceText() {
        if (deviceUuid !== "")
            return ""
        if (ownState !== 0 || peerState === 1)
            return "离线"
        return ["在线", "电脑在线", "手机在线", "电脑、手机在线"][peerClients] || "在线"
    }

    function send() {
        var text = input.text
        if (text === "" || ekid === "")
            return
        if (offline())
            return
        chatcontroller.sendMsg(ekid, text, 0, [], noUuid, deviceUuid, receipt.checked ? 1 : 0)
        receipt.checked = false
        input.text = ""
    }

    // Return sends when chat/enterToSend is on, Ctrl+Return when it is off; the other key breaks
    // the line.
    function returnPressed(event) {
        sendKeys.returnPressed(event, input, send)
    }

    // A shake goes only while both are on line.
    function shake() {
        if (offline())
            return
        if (!Pictures.onLine(ekid)) {
            showWarning("对方不在线，不能发送抖动窗口")
            return
        }
        chatcontroller.sendMsg(ekid, "抖动窗口", 7, [], noUuid, deviceUuid)
    }

    // A colleague shook the window: it swings about where it stands and comes back there. The
    // place is taken before the animation starts, which reads its targets then; a shake during a
    // shake keeps the first place.
    function shakeWindow() {
        if (!shaking.running)
            shaking.origin = chatView.x
        shaking.restart()
    }

    SequentialAnimation {
        id: shaking
        objectName: "shakeAnimation"
        property int origin: 0
        loops: 1
        NumberAnimation { target: chatView; property: "x"; to: shaking.origin + 12; duration: 40 }
        NumberAnimation { target: chatView; property: "x"; to: shaking.origin - 12; duration: 80 }
        NumberAnimation { target: chatView; property: "x"; to: shaking.origin + 8; duration: 80 }
        NumberAnimation { target: chatView; property: "x"; to: shaking.origin; duration: 40 }
    }

    // What the user sees is read: the records of the conversation once the window is in front,
    // not while it is minimised.
    function readShown() {
        if (visible && visibility !== Window.Minimized && typeof messagelistcontroller !== "undefined")
            messagelistcontroller.readMsgRecord(ekid)
    }
    onActiveChanged: if (active) readShown()

    function showWarning(text) {
        warning.text = text
        warningBar.visible = true
        warningTimer.restart()
    }

    function checkMore() {
        moreRecords = chatcontroller.hasMoreRecord(ekid)
    }

    // The newest record, the model's first row, stands at the bottom.
    function toEnd() {
        list.positionViewAtBeginning()
    }

    // A failed file sent again from its bubble: its old record goes and a new one comes at the
    // bottom, where the list follows it. Files of other windows are theirs.
    PendingAnswers {
        id: resentFiles
        objectName: "resentFiles"
    }
    function resendFile(fileId, recordId, msgtype, filepath) {
        resentFiles.ask(filepath)
        var result = chatcontroller.reSendFile(fileId, recordId, msgtype)
        if (result !== 0)
            resentFiles.take(filepath)
        return result
    }

    // The call with the colleague: one window at a time, made for each call.
    property var callView: null
    function openCall(incoming) {
        if (callView && callView.visible) {
            callView.raise()
            callView.requestActivate()
            return
        }
        if (!incoming && offline())
            return
        if (callView)
            callView.destroy()
        callView = Qt.createComponent("CallView.qml").createObject(null, { "ekid": ekid, "name": title,
                                                                            "orgid": chatView.orgid,
                                                                            "incoming": incoming })
        if (!callView)
            return
        callView.show()
        callView.raise()
        callView.requestActivate()
    }

    // The window's one history view, made on first use and gone with the window.
    property var historyView: null
    function openHistory() {
        if (!historyView) {
            historyView = Qt.createComponent("HistoryView.qml").createObject(null, { "ekid": ekid, "name": name })
            if (!historyView)
                return
        }
        historyView.open()
    }

    // "远程控制": the answer is kept for its key; a request that could not go out says why.
    // Without the program it needs, nothing is asked of the colleague and the warning names it.
    function startRemoteControl() {
        var answer = chatcontroller.startVncViewer(ekid)
        remoteControl = answer.result === "ok" ? answer : ({})
        if (answer.program)
            showWarning("无法启动远程控制查看程序%1，请先安装后再试".arg(answer.program))
        else if (answer.result !== "ok")
            showWarning("无法发起远程控制：" + remoteFailure(answer))
    }
    function startRemoteHelp() {
        var answer = chatcontroller.startVncHelp(ekid)
        if (answer.program)
            showWarning("无法启动远程协助共享程序%1，请先安装后再试".arg(answer.program))
        else if (answer.result !== "ok")
            showWarning("无法发起远程协助：" + remoteFailure(answer))
    }
    function remoteFailure(answer) {
        return answer.info ? String(answer.info) : "中转服务器没有应答"
    }

    // The viewer of this window's remote control ended: the colleague is told, the header clears.
    function remoteViewerEnded(key, cmd, exitCode) {
        if (remoteControl.key === undefined || key !== remoteControl.key)
            return
        chatcontroller.stopVncViewer(key, ekid)
        remoteControl = ({})
        remoteState.text = ""
        // "-1": the viewer program did not start.
        if (exitCode === "-1") {
            var program = String(cmd).split(" ")[0].split("/").pop()
            showWarning("无法启动远程控制查看程序%1，请先安装后再试".arg(program))
        }
    }

    // The record a menu was last asked for here: Core's menu answers with its key.
    PendingAnswers { id: menus }
    function askRecordMenu(id, msgtype, picture) {
        var record = { "key": "chat/" + ekid + "/" + id, "id": id, "picture": String(picture || "") }
        // Only the menu shown last can answer.
        menus.clear()
        menus.ask(record.key, record)
        core.onMsgRecordMenu(msgtype, record.key, false, record.picture !== "")
    }
    function menuRecordOf(key) {
        var record = menus.take(key)
        return record === undefined ? null : record
    }

    function openPicture(recordId, thumbnail) {
        if (!pictureViewer)
            pictureViewer = Qt.createComponent("delegate/msgrecord/ChatPictureViewer.qml").createObject(null)
        pictureViewer.openOn(ekid, recordId, thumbnail)
    }
    Component.onDestruction: {
        if (pictureViewer)
            pictureViewer.destroy()
        if (historyView) {
            historyView.close()
            historyView.destroy()
        }
        if (callView) {
            callView.close()
            callView.destroy()
        }
    }

    Resource { id: skin }

    Rectangle {
        id: header
        objectName: "chatHeader"
        width: parent.width
        height: 44
        color: skin.skinColor
        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                objectName: "chatTitle"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: "#ffffff"
                text: chatView.title
            }
            Text {
                objectName: "peerPresence"
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: text === "离线" ? "#d6e6ef" : "#ffffff"
                text: chatView.presenceText()
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                id: remoteState
                objectName: "remoteState"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#ffffff"
            }
            Text {
                objectName: "peerCardButton"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#ffffff"
                text: "名片"
                MouseArea {
                    anchors.fill: parent
                    onClicked: orgarchcontroller.openMyCardView(chatView.ekid, "")
                }
            }
            Text {
                objectName: "callButton"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#ffffff"
                text: "通话"
                MouseArea {
                    anchors.fill: parent
                    onClicked: chatView.openCall(false)
                }
            }
            Text {
                objectName: "remoteControlButton"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#ffffff"
                text: "远程控制"
                MouseArea {
                    anchors.fill: parent
                    onClicked: chatView.startRemoteControl()
                }
            }
            Text {
                objectName: "remoteHelpButton"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#ffffff"
                text: "远程协助"
                MouseArea {
                    anchors.fill: parent
                    onClicked: chatView.startRemoteHelp()
                }
            }
        }
    }

    Rectangle {
        id: warningBar
        objectName: "warningBar"
        visible: false
        z: 2
        anchors.top: header.bottom
        width: parent.width
        height: 26
        color: "#fff4d6"
        Text {
            id: warning
            objectName: "warningText"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#8a6d00"
        }
        Timer {
            id: warningTimer
            interval: 4000
            onTriggered: warningBar.visible = false
        }
    }

    FileTransView {
        id: fileTrans
        ekid: chatView.ekid
        anchors.top: header.bottom
        anchors.bottom: bottomBar.top
        anchors.right: parent.right
        visible: count > 0
    }

    ListView {
        id: list
        objectName: "recordList"
        anchors.top: header.bottom
        anchors.bottom: bottomBar.top
        width: parent.width - (fileTrans.visible ? fileTrans.width : 0)
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        model: chatView.records
        ScrollBar.vertical: ScrollBar {}
        // Older records loaded join above: the view stays at the one being read. The view takes
        // the rows in when it lays itself out, after the click.
        property bool loadingOlder: false
        onCountChanged: {
            chatView.checkMore()
            if (loadingOlder)
                loadingOlder = false
            else
                chatView.toEnd()
        }

        // Older records, above the oldest shown.
        footer: Item {
            width: list.width
            height: chatView.moreRecords ? 28 : 0
            Text {
                objectName: "moreRecordsLink"
                visible: chatView.moreRecords
                anchors.centerIn: parent
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.underline: true
                color: "#54b3e1"
                text: "查看更多消息"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        var shown = chatView.records.rowCount()
                        chatcontroller.getMoreRecord(chatView.ekid)
                        list.loadingOlder = chatView.records.rowCount() > shown
                        chatView.checkMore()
                    }
                }
            }
        }

        delegate: MsgRecordRow {
            width: ListView.view.width
            peer: chatView.ekid
            recordId: model.id || 0
            msgtype: model.msgtype || 0
            send: model.send === true
            senderName: model.msgname || ""
            content: model.content
            datetime: model.datetime || ""
            msgstate: model.msgstate !== undefined ? model.msgstate : 0
            sign: model.sign || 0
            onResend: chatcontroller.reSendMsg(id)
            resendFile: function(fileId, type) { return chatView.resendFile(fileId, recordId, type, content.filepath) }
            onTimedOut: chatcontroller.updateMsgState(chatView.ekid, id, 7)
            onReadAsked: chatcontroller.readMsgByMsgid(id)
            onMenuAsked: chatView.askRecordMenu(id, msgtype, pictureAtHand ? content.filepath : "")
            onPictureAsked: chatView.openPicture(id, thumbnail)
        }
    }

    // What stops a file in its tracks is told in the middle of the conversation, for a while.
    Item {
        anchors.fill: list
        z: 3
        Alert {
            id: midAlert
            objectName: "midAlert"
            timerInterval: 3000
        }
    }

    Rectangle {
        id: bottomBar
        objectName: "bottomBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 150
        color: "#ffffff"
        border.color: "#d6dde3"

        // A narrow window wraps the tools onto a second line; the input box follows below them.
        Flow {
            id: tools
            x: 10
            y: 6
            width: parent.width - 20
            spacing: 14
            FaceButton {
                input: input
                onRefused: chatView.showWarning(text)
            }
            ScreenShotButton {
                owner: "chat/" + chatView.ekid
                refusal: chatView.ownState !== 0 ? chatView.offlineRefusal : ""
                onRefused: chatView.showWarning(text)
                onCaptured: {
                    chatcontroller.sendFiles(chatView.ekid, fileUrls, 2, 2, 0, receipt.checked ? 1 : 0)
                    receipt.checked = false
                }
            }
            Text {
                objectName: "historyButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "消息记录"
                MouseArea {
                    anchors.fill: parent
                    onClicked: chatView.openHistory()
                }
            }
            Text {
                objectName: "shakeButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "抖动"
                MouseArea {
                    anchors.fill: parent
                    onClicked: chatView.shake()
                }
            }
            Text {
                objectName: "fileButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "文件"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (!chatView.offline()) fileChooser.choose()
                }
            }
            Text {
                objectName: "folderButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "文件夹"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (!chatView.offline()) folderChooser.choose()
                }
            }
            Text {
                objectName: "pictureButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "图片"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (!chatView.offline()) pictureChooser.choose()
                }
            }
            RecordButton {
                id: recordButton
                objectName: "recordButton"
                mayStart: function() { return !chatView.offline() }
                onRecorded: chatcontroller.sendFile(chatView.ekid, clip, 2, 1, seconds, receipt.checked ? 1 : 0)
                onFailed: chatView.showWarning("无法录音，请检查麦克风")
            }
            CheckBox {
                id: receipt
                objectName: "receiptSwitch"
                height: 20
                padding: 0
                font.pixelSize: 12
                text: "回执"
            }
        }
        ScrollView {
            anchors.top: tools.bottom
            anchors.bottom: sendButton.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 8
            TextArea {
                id: input
                objectName: "chatInput"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: 13
                selectByMouse: true
                focus: true
                Keys.onReturnPressed: chatView.returnPressed(event)
                Keys.onEnterPressed: chatView.returnPressed(event)
                Keys.onPressed: pasteStep.keyPressed(event)
                EditMenuArea {
                    edit: input
                    owner: chatView.ekid
                    paste: pasteStep.paste
                    pastable: pasteStep.pastable
                }
                // Files go as offline files; a picture as a picture, with the receipt asked for.
                ClipboardPaste {
                    id: pasteStep
                    edit: input
                    maySend: function() { return !chatView.offline() }
                    sendFiles: function(urls) { chatcontroller.sendFiles(chatView.ekid, urls, 2) }
                    sendPicture: function(url) {
                        chatcontroller.sendFile(chatView.ekid, url, 2, 2, 0, receipt.checked ? 1 : 0)
                        receipt.checked = false
                    }
                }
            }
        }
        Button {
            id: sendButton
            objectName: "sendButton"
            anchors.right: sendKeys.left
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            height: 28
            text: "发送"
            onClicked: chatView.send()
        }
        SendKeyButton {
            id: sendKeys
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
        }
    }

    // "清屏" asks first; what it hides stays in "消息记录", which the notice after it opens.
    Dialog {
        id: clearQuestion
        objectName: "clearQuestion"
        anchors.centerIn: parent
        modal: true
        title: "清屏"
        Label {
            objectName: "clearQuestionText"
            text: "确定清除窗口中的消息吗？\n清除的消息仍可在“消息记录”中查看。"
        }
        footer: DialogButtonBox {
            Button {
                objectName: "clearOk"
                text: "确定"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "clearCancel"
                text: "取消"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            chatcontroller.cleanMsgRecord(chatView.ekid)
            clearedBar.visible = true
            clearedTimer.restart()
        }
    }

    Rectangle {
        id: clearedBar
        objectName: "clearedBar"
        visible: false
        z: 2
        anchors.bottom: bottomBar.top
        width: parent.width
        height: 26
        color: "#eaf5fb"
        Row {
            anchors.centerIn: parent
            spacing: 8
            Text {
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#52636f"
                text: "已清屏，清除的消息可在消息记录中查看"
            }
            Text {
                objectName: "clearedHistoryLink"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.underline: true
                color: "#54b3e1"
                text: "查看消息记录"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        clearedBar.visible = false
                        chatView.openHistory()
                    }
                }
            }
        }
        Timer {
            id: clearedTimer
            interval: 8000
            onTriggered: clearedBar.visible = false
        }
    }

    UploadDialog {
        id: fileChooser
        objectName: "chatFileChooser"
        onAccepted: chatcontroller.sendFiles(chatView.ekid, fileUrls, 2)
    }
    UploadDialog {
        id: folderChooser
        objectName: "chatFolderChooser"
        folders: true
        onAccepted: chatcontroller.sendFiles(chatView.ekid, [fileUrl], 2)
    }
    // Files and folders dropped on the window go as files do.
    DropArea {
        objectName: "chatDropArea"
        anchors.fill: parent
        onDropped: {
            var urls = []
            for (var i = 0; i < drop.urls.length; ++i) {
                if (String(drop.urls[i]).indexOf("file:///") === 0)
                    urls.push(drop.urls[i])
            }
            if (urls.length > 0 && !chatView.offline())
                chatcontroller.sendFiles(chatView.ekid, urls, 2)
        }
    }
    UploadDialog {
        id: pictureChooser
        objectName: "chatPictureChooser"
        pictures: true
        onAccepted: chatcontroller.sendFiles(chatView.ekid, fileUrls, 2, 2, 0, receipt.checked ? 1 : 0)
    }

    Connections {
        target: chatView.records
        function onSigAddItemToList(msgid, pos) { chatcontroller.updateModel(chatView.ekid, 0) }
        function onSigUpdateList() { chatcontroller.updateModel(chatView.ekid, 0) }
        function onModelReset() {
            chatView.checkMore()
            chatView.toEnd()
        }
    }
    Connections {
        target: core
        function onOpenMsgRecordClicked(key) {
            var record = chatView.menuRecordOf(key)
            if (record)
                chatView.openPicture(record.id, record.picture)
        }
        function onOpenDirClicked(key) {
            var record = chatView.menuRecordOf(key)
            if (record && !messagelistcontroller.openFileDir(record.picture))
                chatView.showWarning("打开图片所在文件夹失败！")
        }
        function onCopyMsgRecordClicked(key) {
            var record = chatView.menuRecordOf(key)
            if (record && !chatcontroller.copyRecord(record.id))
                chatView.showWarning("该消息无法复制")
        }
        function onSaveasMsgRecordClicked(key) {
            var record = chatView.menuRecordOf(key)
            if (record && !RecordFiles.saveAs(chatcontroller.getImageFileInfo(record.id)))
                chatView.showWarning("文件保存失败")
        }
        function onDelMsgRecordClicked(key) {
            var record = chatView.menuRecordOf(key)
            if (record)
                chatcontroller.delMsgRecord(chatView.ekid, record.id)
        }
        function onClearMsgRecordClicked(key) {
            if (chatView.menuRecordOf(key))
                clearQuestion.open()
        }
        function onGetRoamMsgClicked(key) {
            if (chatView.menuRecordOf(key))
                chatcontroller.getRoamMessage({ "toekid": chatView.ekid, "count": 60 })
        }
    }
    Connections {
        target: onlinestatcontroller
        // unpaired: presence pushed by the service.
        function onOnlinestatchange() { chatView.ownState = onlinestatcontroller.getOnlineStat() }
        // unpaired: presence pushed by the service.
        function onUserOnlineStatusChange(who, state) {
            if (who !== chatView.ekid)
                return
            chatView.peerState = state
            chatView.peerClients = state === 1 ? 0 : onlinestatcontroller.getPcOrPhoneStatEkid(who)
        }
    }
    Connections {
        target: chatcontroller
        // unpaired: a warning of the chat controller, naming its colleague.
        function onSysWarnDisplay(who, text) { if (who === chatView.ekid) chatView.showWarning(text) }
        // unpaired: a warning of the chat controller, naming its colleague.
        function onSysWarnMidDisplay(who, text) { if (who === chatView.ekid) midAlert.show(text) }
        // unpaired: a remote-desktop command pushed by the colleague it names.
        function onVncCmd(cmd) {
            if (cmd.ekid !== chatView.ekid)
                return
            if (cmd.cmd === "agree")
                remoteState.text = "正在控制"
            else if (cmd.cmd === "refused") {
                remoteState.text = "对方拒绝了远程控制"
                chatView.remoteControl = ({})
                refusalTimer.restart()
            }
        }
        // unpaired: a push: the end of a remote-desktop helper, named by the key this window gave it.
        function onVncFinished(key, cmd, result, exitCode) { chatView.remoteViewerEnded(key, cmd, exitCode) }
        function onRepeatSendFile(filepath) {
            if (resentFiles.take(filepath) !== undefined)
                chatView.toEnd()
        }
    }

    // A refusal is news for a while, not the header's state for good.
    Timer {
        id: refusalTimer
        interval: 5000
        onTriggered: if (remoteState.text === "对方拒绝了远程控制") remoteState.text = ""
    }

    onClosing: {
        recordButton.abandon()
        if (chatcontroller.getFileCount(ekid) > 0)
            chatcontroller.cancelFiles(ekid)
        fileTrans.release()
        if (remoteControl.result === "ok")
            chatcontroller.stopVncViewer(remoteControl.key, ekid)
        chatwindowmanager.remove(windowKey(), chatView)
        list.model = null
        chatcontroller.delModel(ekid)
    }

    Component.onCompleted: {
        chatwindowmanager.insert(windowKey(), chatView)
        chatcontroller.refreshRecvFailedFile(ekid)
        chatcontroller.getRoamMessage({ "toekid": ekid, "count": 60 })
        checkMore()
        toEnd()
    }
}
