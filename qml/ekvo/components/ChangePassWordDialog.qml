import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

// An administrator sets a member's password: no old password is asked. Raises changed() when the
// service agrees; a refusal, off line or no answer in time is shown here.
Window {
    id: dialog
    objectName: "changePassWordDialog"
    title: "修改密码"
    flags: Qt.Dialog
    modality: Qt.WindowModal
    width: Math.max(300, content.implicitWidth + 32)
    height: Math.max(160, content.implicitHeight + 32)
    color: "#ffffff"

    property string orgid: ""
    property string userid: ""
    property string ekid: ""
    readonly property bool waiting: asked.waiting

    signal changed()

    function open() {
        passwordField.text = ""
        alert.text = ""
        asked.giveUp(passwordcontroller)
        show()
        raise()
        requestActivate()
        passwordField.forceActiveFocus()
    }

    function submit() {
        if (waiting)
            return
        var password = passwordField.text
        if (password.length === 0) {
            alert.text = "请输入新密码"
            return
        }
        if (password.length < 6 || password.length > 16) {
            alert.text = "新密码长度为6-16位"
            return
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            alert.text = "您已处于离线状态，请上线后再次尝试"
            return
        }
        alert.text = ""
        answerWait.restart()
        asked.ask(passwordcontroller.changePassWord({ "orgid": orgid, "userid": userid, "ekid": ekid, "edittype": 2,
                                                      "oldpassword": "", "password": password }))
    }

    // An answer that never comes is given up: the dialog may be used again.
    Timer {
        id: answerWait
        interval: 15000
        onTriggered: {
            asked.giveUp(passwordcontroller)
            alert.text = "操作超时!"
        }
    }

    PendingAnswers {
        id: asked
        onNotKnown: {
            answerWait.stop()
            alert.text = answerteller.notKnownText
        }
    }
    Connections {
        target: passwordcontroller
        function onChangePassWordResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            answerWait.stop()
            if (answer === undefined || answer.result === undefined || answer.result !== 0) {
                alert.text = "修改失败"
                return
            }
            passwordField.text = ""
            dialog.hide()
            dialog.changed()
        }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: dialog.hide()
    }

    ColumnLayout {
        id: content
        anchors { fill: parent; margins: 16 }
        spacing: 10
        Label { text: "请输入密码"; color: "#333333" }
        TextField {
            id: passwordField
            objectName: "memberPasswordField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
            onTextChanged: alert.text = ""
            Keys.onReturnPressed: dialog.submit()
            Keys.onEnterPressed: dialog.submit()
        }
        Label {
            id: alert
            objectName: "memberPasswordAlert"
            visible: text !== ""
            color: "#d9534f"
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "memberPasswordOk"
                text: "确定"
                enabled: !dialog.waiting
                onClicked: dialog.submit()
            }
            Button {
                objectName: "memberPasswordCancel"
                text: "取消"
                onClicked: dialog.hide()
            }
        }
    }
}
