import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import CustomControls 1.0
import "../components"
import "../delegate/message/entrypictures.js" as Pictures
import "../delegate/msgrecord/recordfiles.js" as RecordFiles

// The chat window of one circle: its notice, the messages (newest at the bottom, older ones on
// "查看更多消息"), the member panel and the input bar with its tool bar (files, pictures, voice
// clips, "@"). Made by CircleWindows, destroyed on close.
Window {
    id: view
    // Opened, the window takes what is typed next.
    onVisibleChanged: if (visible) input.forceActiveFocus()
    objectName: "circleChatView"

    Shortcut {
        sequence: "Escape"
        // The member editor closes on its own Escape first.
        enabled: !memberEditor.opened
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(view.close)
    }

    property string circleid: ""
    property string circlename: ""
    property string orgid: ""
    // The circle's kind, read again with the organisation's circles: a circle just made is stored
    // after its window opened.
    property int circleType: Number(circlecontroller.getCircleFromLocal(circleid).circletype) || 0
    // The circle's picture (a group's or a circle's), also the window's icon.
    readonly property string path: Pictures.pictureOf(1, { "circletype": circleType })
    onPathChanged: circlechatwindowmanager.setIco(circlechatwindowmanager.getKey({ "ekid": circleid }), path)
    property var chatModel: null
    property var memberModel: null
    property bool admin: false
    property string noticeText: ""
    property string noticeDate: ""
    // The notice panel edits the notice (the administrator's "发布公告") or shows it whole.
    property bool noticeEditing: false
    // Members picked with "@" since the last sending: [{ekid, name}].
    property var mentioned: []
    // Unacknowledged mentions of the user, oldest first; the bar shows the newest.
    property var alerts: []
    property var shownAlert: null
    property bool transferShown: false
    // The picker was opened by the "@" button: a pick goes in at the cursor.
    property bool pickerFromButton: false
    // The user agreed to end the running transfers, or the circle is gone: closing asks nothing.
    property bool closeAgreed: false
    property bool live: true
    property var pictureViewer: null
    property var historyView: null
    // The user has left the circle, was removed or it was dissolved: nothing can be written.
    property bool gone: false

    signal closed(string circleid)
    // "文件共享": the circle's share in the cloud disk.
    signal openShare(string circleid)

    width: 680
    height: 560
    minimumWidth: 520
    minimumHeight: 420
    color: "#f4f6f8"
    title: circlename

    function offline() {
        if (onlinestatcontroller.getOnlineStat() === 0)
            return false
        showNotice("您已处于离线状态，无法发送信息，请上线后再次尝试")
        return true
    }

    function showNotice(text) {
        notice.text = text
        noticeBox.visible = true
        noticeTimer.restart()
    }

    // The circle's notice in the panel: to edit it (the administrator's), or to read it whole.
    function openNotice(editing) {
        noticeEditing = editing
        noticeEditor.text = noticeText
        noticePanel.visible = true
        if (editing)
            noticeEditor.forceActiveFocus()
    }

    function send() {
        var text = input.text
        if (text.trim() === "" || gone || offline())
            return
        var kept = []
        var names = []
        for (var i = 0; i < mentioned.length; ++i) {
            var name = circlecontroller.getCircleUserInfoByEkid(circleid, mentioned[i].ekid).name || mentioned[i].name
            if (text.indexOf("@" + name + " ") >= 0 && kept.indexOf(mentioned[i].ekid) < 0) {
                kept.push(mentioned[i].ekid)
                names.push(name)
            }
        }
        if (kept.length > 0)
            circlecontroller.sendCircleMsg(circleid, circlecontroller.markMentions(text, names), 0, [kept.join(":")])
        else
            circlecontroller.sendCircleMsg(circleid, text, 0, [""])
        mentioned = []
        input.text = ""
        picker.visible = false
    }

    // The picker follows the "@" before the cursor: recent writers right after it, members whose
    // card holds the typed characters after that.
    function followMention() {
        pickerFromButton = false
        var before = input.text.substring(0, input.cursorPosition)
        var at = before.lastIndexOf("@")
        if (at < 0) {
            picker.visible = false
            return
        }
        var typed = before.substring(at + 1)
        if (typed.indexOf(" ") >= 0 || typed.indexOf("\n") >= 0) {
            picker.visible = false
            return
        }
        var entries = typed === "" ? circlecontroller.getCircleChatUserLately(circleid)
                                   : circlecontroller.getCircleChatUserByInputed(circleid, typed)
        pickerList.model = entries
        picker.visible = entries.length > 0
    }

    function pickMember(ekid, name) {
        var before = input.text.substring(0, input.cursorPosition)
        var at = before.lastIndexOf("@")
        var after = input.text.substring(input.cursorPosition)
        // A pick from a typed "@" takes the place of the "@" and of what was typed after it (part
        // of a name or a phone); one from the "@" button goes in at the cursor.
        var typed = at >= 0 ? before.substring(at + 1) : ""
        var replaces = at >= 0 && !pickerFromButton && typed.indexOf(" ") < 0 && typed.indexOf("\n") < 0
        var start = replaces ? at : before.length
        pickerFromButton = false
        input.text = input.text.substring(0, start) + "@" + name + " " + after
        input.cursorPosition = start + name.length + 2
        var list = mentioned
        list.push({ "ekid": String(ekid), "name": name })
        mentioned = list
        picker.visible = false
        input.forceActiveFocus()
    }

    // The "@" button: the recent writers, picked into the text at the cursor.
    function openPicker() {
        var entries = circlecontroller.getCircleChatUserLately(circleid)
        pickerList.model = entries
        picker.visible = entries.length > 0
        pickerFromButton = true
        input.forceActiveFocus()
    }

    // Files or pictures chosen in a dialog: at most 10 files or 5 pictures at once.
    function sendChosen(urls, msgtype) {
        if (offline())
            return false
        if (msgtype === 2 && urls.length > 5) {
            showNotice("最多支持同时上传5张图片")
            return false
        }
        if (msgtype !== 2 && urls.length > 10) {
            showNotice("最多支持同时传送10个文件")
            return false
        }
        circlecontroller.sendFiles(circleid, urls, msgtype === 2 ? 2 : 3)
        return true
    }

    function resendFile(fileId, rowId, msgtype) {
        var result = circlecontroller.reSendFile(fileId, rowId, msgtype)
        if (msgtype !== 3)
            return
        var failures = ["", "未找到该文件信息，无法进行此操作！", "文件已在传输中，无法进行此操作！", "该文件不存在，无法进行此操作！"]
        if (result === 0)
            showTransfers()
        else if (result > 0 && result < failures.length)
            showNotice(failures[result])
    }

    function receiveAgain(fileId, rowId, msgtype) {
        if (msgtype === 3)
            showTransfers()
        circlecontroller.reDownFile(fileId, rowId, msgtype)
    }

    // The record a menu was last asked for here: Core's menu answers with its key.
    PendingAnswers { id: menus }
    function askRecordMenu(id, msgtype, picture, content) {
        var record = { "key": "circle/" + circleid + "/" + id, "id": id, "msgtype": msgtype,
                       "picture": String(picture || ""), "content": content }
        // Only the menu shown last can answer.
        menus.clear()
        menus.ask(record.key, record)
        core.onMsgRecordMenu(msgtype, record.key, false, record.picture !== "")
    }
    function menuRecordOf(key) {
        var record = menus.take(key)
        return record === undefined ? null : record
    }
    function copyRecord(record) {
        if (record.msgtype === 0)
            circlecontroller.copyText(record.id)
        else if (record.picture === "" || !clipboard.setImage(record.picture))
            showNotice("该消息无法复制")
    }

    function openPicture(rowId, sent, file) {
        if (!sent && Number(file.filestate) !== 0 && Number(file.filestate) !== 1)
            return
        if (!pictureViewer) {
            var component = Qt.createComponent("CirclePictureViewer.qml")
            pictureViewer = component.createObject(null)
        }
        pictureViewer.openOn(circleid, rowId)
    }

    // Closing asks first while transfers run; agreeing ends them.
    function agreeToClose() {
        closeAgreed = true
        circlecontroller.cancelFiles(circleid)
        close()
    }

    function refreshAlerts() {
        alerts = circlecontroller.getAtMsgAlert(circleid)
        showNextAlert()
    }

    function showNextAlert() {
        var list = alerts
        shownAlert = list.length > 0 ? list.pop() : null
        alerts = list
    }

    // The mentioning message is brought into view, and flashes, before its mention counts as seen.
    function openAlert() {
        if (!shownAlert)
            return
        // A message older than the loaded rows: each miss pages older rows in, until it is there
        // or nothing more comes (a cleared message never shows).
        var row = -1
        var loaded = -1
        while (row < 0 && chatModel.rowCount() > loaded) {
            loaded = chatModel.rowCount()
            row = circlecontroller.getAtMsgPostion(circleid, shownAlert.id)
        }
        if (row >= 0) {
            messages.positionViewAtIndex(row, ListView.Center)
            messages.flashId = shownAlert.id
        }
        circlecontroller.atmsgReadClicked(shownAlert.id)
        showNextAlert()
    }

    function showTransfers() {
        fileTrans.fileModel = circlecontroller.getFileModel(circleid)
        transferShown = true
    }

    function askLeave() {
        if (offline())
            return
        leaveQuestion.text = admin ? "确定要解散此群组？" : "确定要退出此群组？"
        leaveConfirm.visible = true
    }

    function closeWith(text) {
        closeAgreed = true
        gone = true
        closedText.text = text
        closedPanel.visible = true
    }

    function refreshMembers() {
        memberModel = circlecontroller.getUserModel(circleid)
        var own = circlecontroller.getCircleFromLocal(circleid)
        admin = own.usertype === 1
        gone = !circlecontroller.isCircleMember(circleid)
    }

    // The stored member of that account: {userekid, name, phone, username (the card), usertype}.
    function memberOf(ekid) {
        var members = circlecontroller.getCircleUserFromLocal(circleid)
        for (var i = 0; i < members.length; ++i) {
            if (String(members[i].userekid) === ekid)
                return members[i]
        }
        return null
    }

    // "编辑成员" (edittype 1) and "删除成员" (2) of Core's member menu; both need the service.
    function editMember(map) {
        if (offline())
            return
        var member = memberOf(String(map.userekid))
        if (!member)
            return
        if (map.edittype === 1)
            memberEditor.edit(member)
        else if (map.edittype === 2)
            changeMember(2, member, member.username)
    }

    function changeMember(type, member, card) {
        asked.ask("members/" + type)
        circlecontroller.manageCircleUser({ "type": type, "circleid": Number(circleid),
                                            "userlist": [{ "userekid": Number(member.userekid),
                                                           "usertype": Number(member.usertype), "name": card }] })
    }

    function open() {
        chatModel = circlecontroller.getMsgModel(circleid)
        circlecontroller.readCircleMsg(circleid)
        refreshMembers()
        circlecontroller.getNotice(circleid)
        refreshAlerts()
        circlecontroller.refreshRecvFailedFile(circleid)
        if (circlecontroller.getFileCount(circleid) !== 0)
            showTransfers()
    }

    function showCircleNotice(args) {
        if (String(args.circleid) !== circleid)
            return
        var json = args.json || {}
        noticeText = json.gonggao || ""
        noticeDate = json.createdate || ""
    }

    Resource { id: skin }

    Rectangle {
        id: header
        width: parent.width
        height: 64
        color: skin.skinColor
        Image {
            id: picture
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            objectName: "circlePicture"
            width: 40
            height: 40
            source: view.path
        }
        Text {
            objectName: "circleTitle"
            anchors.left: picture.right
            anchors.leftMargin: 10
            anchors.right: shareButton.left
            anchors.rightMargin: 10
            y: 10
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: "#ffffff"
            text: view.circlename
        }
        Text {
            objectName: "circleNotice"
            anchors.left: picture.right
            anchors.leftMargin: 10
            anchors.right: shareButton.left
            anchors.rightMargin: 10
            y: 36
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#eaf6fc"
            text: view.noticeText === "" ? "暂无公告" : "公告：" + view.noticeText
                  + (view.noticeDate === "" ? "" : "  发表于 " + view.noticeDate)
            // A click shows the whole notice, which this line may cut short.
            MouseArea {
                anchors.fill: parent
                enabled: view.noticeText !== ""
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: view.openNotice(false)
            }
        }
        Text {
            id: leaveButton
            objectName: "leaveButton"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#ffffff"
            text: view.admin ? "解散群组" : "退出群组"
            MouseArea {
                anchors.fill: parent
                onClicked: view.askLeave()
            }
        }
        Text {
            id: shareButton
            objectName: "shareButton"
            anchors.right: noticeButton.visible ? noticeButton.left : leaveButton.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#ffffff"
            text: "文件共享"
            MouseArea {
                anchors.fill: parent
                onClicked: view.openShare(view.circleid)
            }
        }
        Text {
            id: noticeButton
            objectName: "noticeButton"
            anchors.right: leaveButton.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: view.admin
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#ffffff"
            text: "发布公告"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (view.offline())
                        return
                    view.openNotice(true)
                }
            }
        }
    }

    Rectangle {
        id: noticePanel
        objectName: "noticePanel"
        visible: false
        z: 5
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: members.left
        height: 130
        color: "#ffffff"
        border.color: "#c8d6e0"
        ScrollView {
            x: 8
            y: 8
            width: parent.width - 16
            // Above the buttons.
            height: noticeButtons.y - y - 6
            TextArea {
                id: noticeEditor
                objectName: "noticeEditor"
                readOnly: !view.noticeEditing
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: 13
                placeholderText: view.noticeEditing ? "请输入公告内容" : ""
                background: Rectangle { border.color: "#c8d6e0" }
                EditMenuArea {
                    edit: noticeEditor
                    areaName: view.noticeEditing ? "editNotice" : "textNotice"
                    owner: view.circleid
                }
            }
        }
        Row {
            id: noticeButtons
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            spacing: 8
            Button {
                objectName: "noticeSave"
                visible: view.noticeEditing
                text: "保存"
                onClicked: {
                    var packid = Math.floor(Math.random() * 9999)
                    // The notice shown once saved is the one sent, whatever is typed meanwhile.
                    asked.ask("notice/" + packid, noticeEditor.text)
                    circlecontroller.sendNotice({ "circleid": view.circleid, "packid": packid,
                                                   "notice": { "gonggao": noticeEditor.text } })
                }
            }
            Button {
                objectName: "noticeClose"
                text: view.noticeEditing ? "取消" : "关闭"
                onClicked: noticePanel.visible = false
            }
        }
    }

    Rectangle {
        id: members
        objectName: "memberPanel"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: view.transferShown ? 300 : 190
        color: "#ffffff"
        border.color: "#dde6ec"
        FileTransView {
            id: fileTrans
            z: 3
            anchors.fill: parent
            visible: view.transferShown
            circleid: view.circleid
            onNotice: view.showNotice(text)
            onEmptied: {
                if (circlecontroller.getFileCount(view.circleid) !== 0)
                    return
                view.transferShown = false
                fileModel = null
                circlecontroller.delFileModel(view.circleid)
            }
        }
        Text {
            id: memberTitle
            objectName: "memberTitle"
            x: 10
            y: 8
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#333333"
            text: "群组成员:" + (memberList.count)
        }
        Button {
            id: memberAdd
            objectName: "memberAddButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: memberTitle.verticalCenter
            width: 24
            height: 22
            visible: view.admin && !view.transferShown
            text: "+"
            font.pixelSize: 14
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: "添加成员"
            onClicked: {
                if (!view.offline())
                    orgarchcontroller.openAddCircleUserView(view.circleid)
            }
        }
        ListView {
            id: memberList
            objectName: "memberList"
            anchors.top: memberTitle.bottom
            anchors.topMargin: 6
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: view.memberModel
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                objectName: "memberRow_" + model.userekid
                property bool online: Pictures.onLine(String(model.userekid))
                width: ListView.view.width
                height: 46
                PersonPicture {
                    id: memberPicture
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    sourceSize: Qt.size(60, 60)
                    opacity: parent.online ? 1 : 0.4
                    ekid: String(model.userekid)
                    orgid: view.orgid
                }
                Text {
                    objectName: "memberName"
                    anchors.left: memberPicture.right
                    anchors.leftMargin: 6
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    y: 6
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#333333"
                    text: (model.username.name || model.userekid) + (model.usertype === 1 ? "(管理员)" : "")
                          + " " + (model.username.post ? "[" + model.username.post + "]" : "[成员]")
                }
                Text {
                    anchors.left: memberPicture.right
                    anchors.leftMargin: 6
                    y: 24
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#888888"
                    text: model.username.phone || ""
                }
                // Core's member menu: 查看名片 and @TA here, editing for the circle's administrator.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: core.onCircleUserClickedMenu({ "circleid": view.circleid, "usertype": view.admin ? 1 : 0,
                                                              "userekid": String(model.userekid),
                                                              "username": model.username.name || String(model.userekid),
                                                              "menutype": 1 })
                }
            }
        }
    }

    ListView {
        id: messages
        objectName: "circleMessageList"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: members.left
        anchors.bottom: inputBar.top
        clip: true
        spacing: 4
        verticalLayoutDirection: ListView.BottomToTop
        model: view.chatModel
        // The row of this id flashes once (a mention brought into view).
        property int flashId: -1
        ScrollBar.vertical: ScrollBar {}
        delegate: CircleMessageRow {
            objectName: "circleRow" + index
            rowWidth: ListView.view.width
            message: model
            flashing: ListView.view.flashId === model.id
            onFlashed: ListView.view.flashId = -1
            onResend: circlecontroller.reSendCircleMsg(rowId)
            onResendFile: view.resendFile(fileId, rowId, msgtype)
            onReceiveAgain: view.receiveAgain(fileId, rowId, msgtype)
            onOpenPicture: view.openPicture(model.id, model.send === true, file)
            onSendingTimedOut: circlecontroller.updateMsgState(view.circleid, rowId, 7)
            onMenuAsked: view.askRecordMenu(model.id, model.msgtype, picturePath, model.content)
            // Core's member menu for the sender: 查看名片 and @TA.
            onSenderMenuAsked: core.onCircleUserClickedMenu({ "circleid": view.circleid, "usertype": view.admin ? 1 : 0,
                                                              "userekid": String(model.sendekid),
                                                              "username": model.msgname || String(model.sendekid),
                                                              "menutype": 0, "msgid": model.msgid })
            onNotice: view.showNotice(text)
        }
        footer: Item {
            width: ListView.view.width
            height: more.visible ? 30 : 0
            Text {
                id: more
                objectName: "moreMessages"
                anchors.centerIn: parent
                visible: view.chatModel !== null && circlecontroller.hasMoreRecord(view.circleid) && messages.count >= 0
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#54b3e1"
                text: "查看更多消息"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        var shown = view.chatModel.rowCount()
                        circlecontroller.getMoreRecord(view.circleid)
                        messages.loadingOlder = view.chatModel.rowCount() > shown
                        more.visible = circlecontroller.hasMoreRecord(view.circleid)
                    }
                }
            }
        }
        // Older messages loaded join above: the view stays at the one being read. The view takes
        // the rows in when it lays itself out, after the click.
        property bool loadingOlder: false
        onCountChanged: {
            if (loadingOlder)
                loadingOlder = false
            else
                positionViewAtBeginning()
        }
    }

    Rectangle {
        id: inputBar
        anchors.left: parent.left
        anchors.right: members.left
        anchors.bottom: parent.bottom
        height: 146
        color: "#ffffff"
        border.color: "#dde6ec"
        enabled: !view.gone
        Text {
            objectName: "circleGoneText"
            z: 2
            anchors.centerIn: parent
            visible: view.gone
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#c0392b"
            text: "您已不在此群组中，无法发送消息"
        }
        Row {
            id: tools
            x: 10
            y: 6
            spacing: 14
            Text {
                objectName: "circleFileButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "文件"
                MouseArea {
                    anchors.fill: parent
                    onClicked: fileChooser.choose()
                }
            }
            Text {
                objectName: "circlePictureButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "图片"
                MouseArea {
                    anchors.fill: parent
                    onClicked: pictureChooser.choose()
                }
            }
            RecordButton {
                id: recordButton
                objectName: "circleRecordButton"
                mayStart: function() { return !view.offline() }
                onRecorded: circlecontroller.sendFile(view.circleid, clip, 1, seconds)
                onFailed: view.showNotice("无法录音，请检查麦克风")
            }
            FaceButton {
                input: input
                onRefused: view.showNotice(text)
            }
            ScreenShotButton {
                owner: "circle/" + view.circleid
                onCaptured: view.sendChosen(fileUrls, 2)
            }
            Text {
                objectName: "historyButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "消息记录"
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.openHistory()
                }
            }
            Text {
                objectName: "circleAtButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "@"
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.openPicker()
                }
            }
        }
        ScrollView {
            x: 8
            anchors.top: tools.bottom
            anchors.topMargin: 4
            width: parent.width - 16
            height: parent.height - 50 - tools.height - 4
            TextArea {
                id: input
                objectName: "circleInput"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: 13
                placeholderText: "请输入消息"
                onTextChanged: view.followMention()
                Keys.onPressed: pasteStep.keyPressed(event)
                Keys.onReturnPressed: sendKeys.returnPressed(event, input, view.send)
                Keys.onEnterPressed: sendKeys.returnPressed(event, input, view.send)
                EditMenuArea {
                    edit: input
                    areaName: "textedit"
                    owner: view.circleid
                    paste: pasteStep.paste
                    pastable: pasteStep.pastable
                }
                ClipboardPaste {
                    id: pasteStep
                    edit: input
                    maySend: function() { return !view.offline() }
                    sendFiles: function(urls) { circlecontroller.sendFiles(view.circleid, urls) }
                    sendPicture: function(url) { circlecontroller.sendFile(view.circleid, url, 2) }
                }
            }
        }
        Button {
            objectName: "circleSendButton"
            anchors.right: sendKeys.left
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            height: sendKeys.height
            text: "发送"
            onClicked: view.send()
        }
        SendKeyButton {
            id: sendKeys
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
        }
    }

    Rectangle {
        id: alertBar
        objectName: "mentionAlert"
        visible: view.shownAlert !== null
        z: 4
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: members.left
        height: 30
        color: "#fff7d6"
        border.color: "#f0d98a"
        Text {
            id: alertSender
            objectName: "mentionAlertSender"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#333333"
            text: view.shownAlert ? view.shownAlert.sendname + " : " : ""
        }
        Text {
            objectName: "mentionAlertText"
            anchors.left: alertSender.right
            anchors.right: alertClose.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            // Our own mark-up from escaped text, its mentions in coloured spans: rich text, one
            // line cut at the bar's end.
            wrapMode: Text.NoWrap
            clip: true
            textFormat: Text.RichText
            font.pixelSize: 12
            color: "#333333"
            text: view.shownAlert ? view.shownAlert.msg : ""
        }
        MouseArea {
            anchors.fill: parent
            onClicked: view.openAlert()
        }
        Text {
            id: alertClose
            objectName: "mentionAlertClose"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#888888"
            text: "×"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    circlecontroller.atmsgReadClicked(view.shownAlert.id)
                    view.shownAlert = null
                }
            }
        }
    }

    Rectangle {
        id: picker
        objectName: "mentionPicker"
        visible: false
        z: 6
        x: 12
        anchors.bottom: inputBar.top
        width: 220
        height: Math.min(pickerList.count, 5) * 34 + 4
        color: "#ffffff"
        border.color: "#c8d6e0"
        ListView {
            id: pickerList
            anchors.fill: parent
            anchors.margins: 2
            clip: true
            delegate: Rectangle {
                objectName: "mentionEntry_" + modelData.userekid
                width: ListView.view.width
                height: 34
                color: pickArea.containsMouse ? "#e8f4fb" : "#ffffff"
                Text {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#333333"
                    text: (modelData.name || modelData.userekid) + "  " + (modelData.phone || "")
                }
                MouseArea {
                    id: pickArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: view.pickMember(modelData.userekid, modelData.name || String(modelData.userekid))
                }
            }
        }
    }

    Rectangle {
        id: leaveConfirm
        objectName: "leaveConfirm"
        visible: false
        z: 11
        anchors.centerIn: parent
        width: 280
        height: 110
        radius: 4
        color: "#ffffff"
        border.color: "#9fb3c2"
        Text {
            id: leaveQuestion
            objectName: "leaveQuestion"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#333333"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 16
            Button {
                objectName: "leaveOk"
                text: "确定"
                onClicked: {
                    leaveConfirm.visible = false
                    asked.ask((view.admin ? "cancel/" : "quit/") + view.circleid)
                    if (view.admin)
                        circlecontroller.cancelCircle(view.circleid)
                    else
                        circlecontroller.quitCircle(view.circleid)
                }
            }
            Button {
                objectName: "leaveCancel"
                text: "取消"
                onClicked: leaveConfirm.visible = false
            }
        }
    }

    Rectangle {
        id: closedPanel
        objectName: "closedPanel"
        visible: false
        z: 12
        anchors.centerIn: parent
        width: 280
        height: 110
        radius: 4
        color: "#ffffff"
        border.color: "#9fb3c2"
        Text {
            id: closedText
            objectName: "closedText"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#333333"
        }
        Button {
            objectName: "closedOk"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            text: "关闭"
            onClicked: view.close()
        }
    }

    UploadDialog {
        id: fileChooser
        objectName: "circleFileChooser"
        onAccepted: view.sendChosen(fileUrls, 3)
    }
    UploadDialog {
        id: pictureChooser
        objectName: "circlePictureChooser"
        pictures: true
        nameFilters: ["Image files (*.png *.jpg *.jpeg *.bmp)"]
        onAccepted: view.sendChosen(fileUrls, 2)
    }
    Clipboard {
        id: clipboard
    }

    Rectangle {
        id: closeQuestion
        objectName: "closeQuestion"
        visible: false
        z: 11
        anchors.centerIn: parent
        width: 340
        height: 120
        radius: 4
        color: "#ffffff"
        border.color: "#9fb3c2"
        Text {
            objectName: "closeQuestionText"
            x: 16
            y: 20
            width: parent.width - 32
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#333333"
            text: "如果关闭窗口，将会终止文件传送。是否关闭窗口？"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 16
            Button {
                objectName: "closeQuestionOk"
                text: "确定"
                onClicked: {
                    closeQuestion.visible = false
                    view.agreeToClose()
                }
            }
            Button {
                objectName: "closeQuestionCancel"
                text: "取消"
                onClicked: closeQuestion.visible = false
            }
        }
    }

    DropArea {
        anchors.fill: parent
        onDropped: {
            var urls = []
            for (var i = 0; i < drop.urls.length; ++i) {
                if (String(drop.urls[i]).indexOf("file:///") === 0)
                    urls.push(drop.urls[i])
            }
            if (urls.length > 0 && !view.offline())
                circlecontroller.sendFiles(view.circleid, urls)
        }
    }

    // "编辑成员": the member's name, its phone shown only; "确定" sends the card with the new name.
    Popup {
        id: memberEditor
        objectName: "memberEditor"
        property var member: null
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 16
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        function edit(person) {
            member = person
            memberNameField.text = person.name || ""
            open()
            memberNameField.forceActiveFocus()
        }

        function accept() {
            var name = memberNameField.text.trim()
            if (name === "")
                return
            var fields = String(member.username).split(":")
            fields[0] = name
            view.changeMember(1, member, fields.join(":"))
            close()
        }

        Column {
            spacing: 10
            Text {
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: "#333333"
                text: "编辑成员"
            }
            Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    text: "姓名:"
                }
                TextField {
                    id: memberNameField
                    objectName: "memberNameField"
                    width: 200
                    font.pixelSize: 13
                    selectByMouse: true
                    onAccepted: memberEditor.accept()
                }
            }
            Row {
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    text: "电话:"
                }
                Text {
                    objectName: "memberPhoneText"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#666666"
                    text: memberEditor.member ? String(memberEditor.member.username).split(":")[5] || "" : ""
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "memberEditOk"
                    text: "确定"
                    highlighted: true
                    onClicked: memberEditor.accept()
                }
                Button {
                    text: "取消"
                    onClicked: memberEditor.close()
                }
            }
        }
    }

    Rectangle {
        id: noticeBox
        visible: false
        z: 10
        anchors.centerIn: parent
        width: notice.width + 24
        height: 32
        radius: 4
        color: "#cc333333"
        Text {
            id: notice
            objectName: "circleChatNotice"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#ffffff"
        }
        Timer {
            id: noticeTimer
            interval: 2500
            onTriggered: noticeBox.visible = false
        }
    }

    Connections {
        target: core
        enabled: view.live
        // unpaired: a menu choice naming its circle, taken by that circle's window.
        function onOpenCircleUserClicked(member) {
            if (member.circleid === view.circleid)
                orgarchcontroller.openMyCardView(member.userekid, "")
        }
        // unpaired: a menu choice naming its circle, taken by that circle's window.
        function onAtCircleUserClicked(member) {
            if (member.circleid !== view.circleid)
                return
            view.pickerFromButton = true
            view.pickMember(member.userekid, member.username)
        }
        function onOpenMsgRecordClicked(key) {
            var record = view.menuRecordOf(key)
            if (record)
                view.openPicture(record.id, true, {})
        }
        function onOpenDirClicked(key) {
            var record = view.menuRecordOf(key)
            if (record && !messagelistcontroller.openFileDir(record.picture))
                view.showNotice("打开图片所在文件夹失败！")
        }
        function onCopyMsgRecordClicked(key) {
            var record = view.menuRecordOf(key)
            if (record)
                view.copyRecord(record)
        }
        function onSaveasMsgRecordClicked(key) {
            var record = view.menuRecordOf(key)
            if (record && !RecordFiles.saveAs(circlecontroller.getImageFileInfo(record.id)))
                view.showNotice("文件保存失败")
        }
        function onDelMsgRecordClicked(key) {
            var record = view.menuRecordOf(key)
            if (record)
                circlecontroller.delCircleMsgById(view.circleid, record.id)
        }
        function onClearMsgRecordClicked(key) {
            if (view.menuRecordOf(key))
                circlecontroller.cleanCircleMsg(view.circleid)
        }
        function onGetRoamMsgClicked(key) {
            if (view.menuRecordOf(key))
                circlecontroller.getCircelRoamMsg({ "roomid": Number(view.circleid), "count": 60 })
        }
    }
    PendingAnswers { id: asked }
    Connections {
        target: circlecontroller
        enabled: view.live
        // unpaired: a circle notice read again, shown by the window of its circle.
        function onRecvNotice(args) {
            if (args.result === 0)
                view.showCircleNotice(args)
        }
        // unpaired: a push of the service, shown where it belongs.
        function onRecvOtherNotice(args) { view.showCircleNotice(args) }
        // unpaired: a push of the service, shown where it belongs.
        function onAtCircleUser(map) {
            if (String(map.circleid) === view.circleid)
                view.refreshAlerts()
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenFileTransView(id) {
            if (id === view.circleid && circlecontroller.getFileCount(view.circleid) !== 0)
                view.showTransfers()
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenSendFileView(id) {
            if (id === view.circleid)
                view.showTransfers()
        }
        // unpaired: a warning of the circle controller, naming its circle.
        function onSysWarnDisplay(id, text) {
            if (id === view.circleid)
                view.showNotice(text)
        }
        // Answers name their circle: the window goes once its circle is left, wherever that was
        // asked, and tells a refusal only of what it asked itself.
        function onQuitResult(answer) {
            if (String(answer.circleid) !== view.circleid)
                return
            var mine = asked.take("quit/" + answer.circleid) !== undefined
            if (answer.result === 0)
                view.agreeToClose()
            else if (mine)
                view.showNotice("退出失败")
        }
        function onCancelResult(answer) {
            if (String(answer.circleid) !== view.circleid)
                return
            var mine = asked.take("cancel/" + answer.circleid) !== undefined
            if (answer.result === 0)
                view.agreeToClose()
            else if (mine)
                view.showNotice("解散失败")
        }
        // unpaired: a push of the service, shown where it belongs.
        function onCloseCircleChatView(id, type) {
            if (id === view.circleid)
                view.closeWith(type === 1 ? "该群组已经解散" : "您已经被移除该群组")
        }
        function onManageCircleUserResult(result) {
            if (String(result.circleid) !== view.circleid || asked.take("members/" + result.type) === undefined)
                return
            view.showNotice((result.type === 2 ? "删除" : "编辑") + (result.result === 0 ? "人员成功" : "人员失败"))
        }
        function onSendNoticeResult(args) {
            var sent = asked.take("notice/" + args.packid)
            if (sent === undefined)
                return
            if (args.result === 0) {
                view.noticeText = sent
                view.noticeDate = args.createdate || ""
                noticePanel.visible = false
                view.showNotice("保存成功")
            } else {
                view.showNotice("保存失败")
            }
        }
    }
    // The circle's row (and the user's role in it) may arrive after the window opened.
    Connections {
        target: encirclemodel
        enabled: view.live
        function onModelReset() {
            var circle = circlecontroller.getCircleFromLocal(view.circleid)
            // A circle the user was taken out of is no longer stored: its kind stays.
            if (circle.circletype !== undefined)
                view.circleType = Number(circle.circletype) || 0
            view.admin = circle.usertype === 1
            view.gone = !circlecontroller.isCircleMember(view.circleid)
            if (circle.circlename)
                view.circlename = circle.circlename
        }
    }
    // Every member list read again may add or drop the user.
    Connections {
        target: view.memberModel
        enabled: view.live
        ignoreUnknownSignals: true
        function onModelReset() { view.gone = !circlecontroller.isCircleMember(view.circleid) }
    }
    Connections {
        target: onlinestatcontroller
        enabled: view.live
        // unpaired: a list refresh: the view reads its models again.
        function onCircleusermodelflesh(circle_id) {
            if (circle_id === view.circleid)
                view.refreshMembers()
        }
    }

    onActiveChanged: {
        if (active)
            circlecontroller.readCircleMsg(circleid)
    }
    onClosing: {
        if (!closeAgreed && circlecontroller.getFileCount(circleid) !== 0) {
            close.accepted = false
            closeQuestion.visible = true
            return
        }
        recordButton.abandon()
        circlecontroller.setAllMsgAtRead(circleid)
        if (circlecontroller.getFileCount(circleid) !== 0)
            circlecontroller.cancelFiles(circleid)
        if (pictureViewer)
            pictureViewer.destroy()
        if (historyView)
            historyView.close()
        // Closed for good: no answer or list change reaches the window while it is destroyed.
        live = false
        view.closed(circleid)
    }
    // "消息记录": the circle's history window, made on first use, when the service's history of the
    // circle is asked for too.
    function openHistory() {
        if (!historyView) {
            historyView = Qt.createComponent("../HistoryView.qml").createObject(null, { "circleid": circleid,
                                                                                       "name": circlename })
            if (!historyView)
                return
            circlecontroller.getCircelRoamMsg({ "roomid": Number(circleid), "count": 60 })
        }
        historyView.open()
    }

    // Destroyed without closing (log-out, exit): the transfers end all the same.
    // Also at log-out and at the program's end: an offer not taken stays for the next time.
    Component.onDestruction: {
        if (historyView)
            historyView.destroy()
        if (circlecontroller && circlecontroller.getFileCount(circleid) !== 0)
            circlecontroller.cancelTakenFiles(circleid)
    }
}
