import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// The initial-password prompt: the password is still the initial one. A change logs out, which
// the log-in window tells, and forgets the remembered password. The checks live in passwordcontroller.checkPassWordInput.
Window {
    id: window
    objectName: "changePasswordWindow"
    title: "修改密码"
    width: 350
    height: content.implicitHeight + 2 * content.anchors.margins
    flags: Qt.FramelessWindowHint | Qt.Dialog
    modality: Qt.WindowModal
    color: "#ffffff"

    property string orgid: ""
    property string ekid: ""
    property bool experience: false
    readonly property bool waiting: asked.waiting

    signal experiencePrompt()

    function showAlert(text) {
        alert.text = text
        alert.visible = true
        alertTimer.restart()
    }

    function clearFields() {
        oldField.text = ""
        newField.text = ""
        confirmField.text = ""
    }

    function submit() {
        if (experience) {
            experiencePrompt()
            return
        }
        var failure = passwordcontroller.checkPassWordInput(oldField.text, newField.text, confirmField.text, true)
        if (failure !== "") {
            if (failure === "新密码不能为初始密码") {
                newField.text = ""
                confirmField.text = ""
            }
            showAlert(failure)
            return
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            showAlert("您已处于离线状态，请上线后再次尝试")
            return
        }
        asked.ask(passwordcontroller.changePassWord({ "orgid": orgid, "ekid": ekid, "edittype": 2,
                                                      "oldpassword": oldField.text, "password": newField.text }))
        if (noShowBox.checked)
            passwordcontroller.setNoShowAgain()
    }

    onClosing: if (noShowBox.checked) passwordcontroller.setNoShowAgain()

    PendingAnswers {
        id: asked
        onNotKnown: {
            window.clearFields()
            window.showAlert(answerteller.notKnownText)
        }
    }
    Connections {
        target: passwordcontroller
        function onChangePassWordResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            window.clearFields()
            if (answer === undefined || answer.result === undefined || answer.result !== 0) {
                window.showAlert("修改失败")
                return
            }
            passwordcontroller.changeAccountPassWord()
            // The log-out closes this window: the log-in window says it, unless the session stays.
            if (!systemtrayicon.logOutTelling("修改成功"))
                window.showAlert("修改成功")
        }
    }

    Timer { id: alertTimer; interval: 2000; onTriggered: alert.visible = false }

    Rectangle { anchors.fill: parent; color: "transparent"; border.color: "#54b3e1" }

    Column {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        Text { text: "当前密码为初始密码，请修改密码"; font.pixelSize: 13 }
        Row {
            spacing: 6
            Text { text: "原密码:"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: oldField
                objectName: "oldPasswordField"
                width: 220
                enabled: !window.experience
                placeholderText: "输入原密码"
                echoMode: showBox.checked ? TextInput.Normal : TextInput.Password
                validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]*/ }
            }
        }
        Row {
            spacing: 6
            Text { text: "新密码:"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: newField
                objectName: "newPasswordField"
                width: 220
                enabled: !window.experience
                placeholderText: "6-16个常用字符、数字"
                echoMode: showBox.checked ? TextInput.Normal : TextInput.Password
                validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
            }
        }
        Row {
            spacing: 6
            Text { text: "确认密码:"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: confirmField
                objectName: "confirmPasswordField"
                width: 220
                enabled: !window.experience
                placeholderText: "6-16个常用字符、数字"
                echoMode: showBox.checked ? TextInput.Normal : TextInput.Password
                validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
            }
        }
        Row {
            spacing: 12
            CheckBox { id: showBox; objectName: "showPasswordBox"; text: "显示密码" }
            CheckBox { id: noShowBox; objectName: "noShowBox"; text: "不再提醒" }
        }
        Row {
            spacing: 12
            Button { objectName: "changeButton"; text: "修改密码"; onClicked: window.submit() }
            Button { objectName: "closeButton"; text: "关闭"; onClicked: window.close() }
        }
        // A line of its own below the buttons, kept while hidden, so the window keeps its size.
        Item {
            width: parent.width
            height: alert.implicitHeight
            Text {
                id: alert
                objectName: "passwordAlert"
                visible: false
                anchors.horizontalCenter: parent.horizontalCenter
                color: "#d9534f"
                textFormat: Text.PlainText
                text: " "
            }
        }
    }
}
