import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The send window: caption (12 characters at most), content (1000), the recipients picked from
// the organisation, "保存(S)". The window stays until the answer: it goes on success; after a
// failure, or no answer in time, it stays with what was written. Nothing is sent off line. It
// lives on its own, also when the notification window that opened it is closed.
FramelessWindow {
    id: window

    readonly property int captionMost: 12
    readonly property int contentMost: 1000

    objectName: "newNotification"
    title: "新建通知"
    width: 500
    height: 450
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnSetting: false

    onBtnMinClicked: {
        window.hide()
        window.showMinimized()
    }
    onBtnCloseClicked: window.destroy()

    function recipients() {
        var chips = []
        for (var i = 0; i < farm.selectmodel.count; ++i)
            chips.push({ "name": farm.selectmodel.get(i).contactname, "index": i })
        return chips
    }

    function phones() {
        var list = []
        for (var i = 0; i < farm.selectmodel.count; ++i)
            list.push(farm.selectmodel.get(i).contactphone)
        return list.join(",")
    }

    function save() {
        var content = contentBox.text.trim()
        if (content.length === 0) {
            alert.show("内容不能为空")
            return
        }
        var caption = captionField.text.trim()
        if (caption.length === 0)
            caption = content.substring(0, captionMost)
        var userlist = phones()
        if (userlist.length === 0) {
            alert.show("接收者不能为空")
            return
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            alert.show("您已处于离线状态，无法发送信息，请上线后再次尝试")
            return
        }
        var me = orgarchcontroller.getEmpByPhone(root.loginorgid, root.loginphone)
        saveButton.enabled = false
        answerWait.restart()
        asked.ask(notificationcontroller.sendMsg({ "orgid": root.loginorgid, "msgtype": 0,
                                         "caption": "标题:" + caption + "\n",
                                         "content": "内容:" + contentBox.text + "\n",
                                         "sender": "发送者:" + (me.name !== undefined ? me.name : ""),
                                         "userlist": userlist, "extra": "" }))
    }

    PendingAnswers {
        id: asked
        // A refusal that comes once the window is gone is told where the user is.
        handOver: function(msgid) { return { "key": "notification/" + msgid, "texts": { "": "新建通知失败" } } }
    }
    Timer {
        id: answerWait
        interval: 15000
        onTriggered: {
            saveButton.enabled = true
            alert.show("操作超时!")
        }
    }

    Connections {
        target: notificationcontroller
        // An answer after the time-out is still this window's: sent again meanwhile, it waits for both.
        function onSendMsgResult(answer) {
            if (asked.take(answer.msgid) === undefined)
                return
            answerWait.stop()
            if (Number(answer.result) === 0) {
                window.destroy()
                return
            }
            // The service refused: what was written stays, to be sent again.
            saveButton.enabled = true
            alert.show("新建通知失败")
        }
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16; topMargin: 12 }
        spacing: 8

        TextField {
            id: captionField
            objectName: "notificationCaptionField"
            width: parent.width
            placeholderText: "输入通知标题"
            selectByMouse: true
            onTextChanged: {
                if (text.length > window.captionMost) {
                    text = text.substring(0, window.captionMost)
                    cursorPosition = text.length
                    alert.show("标题最长%1个字".arg(window.captionMost))
                }
            }
        }
        Row {
            spacing: 0
            Text { text: "还可以输入"; font.pixelSize: 12; color: "#666666" }
            Text {
                objectName: "notificationCharsLeft"
                text: String(window.contentMost - contentBox.text.length)
                font.pixelSize: 12
                color: "green"
            }
            Text { text: "字"; font.pixelSize: 12; color: "#666666" }
        }
        EditBox {
            id: contentBox
            objectName: "notificationContentBox"
            width: parent.width
            height: 200
            placeholderText: "仅输入通知内容时，前12字默认为标题"
            maximumLength: window.contentMost
            type: "NewNotificationEBox"
        }
        // One chip per colleague chosen (a click takes one off); a long choice scrolls.
        ChipRow {
            objectName: "notificationRecipients"
            width: parent.width
            label: "接收者:"
            emptyText: "添加接收者"
            chipPrefix: "notificationRecipient"
            addName: "addNotificationRecipient"
            chips: window.recipients()
            onChipClicked: farm.remove(chip.index)
            onAddClicked: {
                farm.show()
                farm.raise()
            }
        }
    }
    Button {
        id: saveButton
        objectName: "notificationSaveButton"
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        text: "保存(S)"
        onClicked: window.save()
    }
    Shortcut {
        sequence: "Alt+S"
        onActivated: window.save()
    }
    SelectedOrgArchFarm {
        id: farm
        objectName: "notificationRecipientFarm"
    }
    Alert { id: alert }
}
