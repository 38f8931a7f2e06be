import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// The settings window: starting with the desktop session, the automatic log-in, forgetting the
// remembered password and the folder of received files on the first tab, the own password on
// "密码修改", the update check on "软件更新", and on "意见反馈" a suggestion to the service's
// feedback account, sent and not kept. Every box shows the stored value whenever the window is
// shown and writes its own change at once.
FramelessWindow {
    id: settingView
    objectName: "settingView"
    title: "设置"
    width: 480
    height: Math.max(376, tabs.implicitHeight + pages.implicitHeight + 36 + 32)
    minimumWidth: 360
    minimumHeight: 296

    // The logged-in account and organisation, and whether it is the demo account.
    property string orgid: ""
    property string ekid: ""
    property bool experience: false
    // A password change was sent and its answer is awaited.
    readonly property bool passwordWaiting: asked.waiting

    signal experiencePrompt()
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMax: false

    onBtnCloseClicked: settingView.hide()
    onBtnMinClicked: settingView.showMinimized()

    // A new default folder for received files, kept only when a file can be made in it.
    function chooseDefaultDir() {
        var chosen = core.chooseFolder(String(settings.getValue("defaultdir", "filetranspath", "")))
        if (chosen.length === 0)
            return
        if (core.setDefaultDir(String(chosen[0])) === "nofile")
            notice.show("选择的目录不能创建文件，请重新选择目录")
        refresh()
    }

    // A stored truth value comes back as the text "true" or "false"; an absent one counts as on.
    function storedOn(key, group) {
        return String(settings.getValue(key, group, "true")) === "true"
    }

    function refresh() {
        autoStartBox.checked = settings.getValue("autoStart") === true
        var remembered = loginController.getRememberPassword()
        autoLoginBox.enabled = remembered
        autoLoginBox.checked = remembered && loginController.getAutoLogin()
        forgetPasswordButton.enabled = remembered
        autoUpdateBox.checked = storedOn("autoUpdate", "Settings")
        // The configured folder, or the default that its first use keeps.
        var folder = settings.getValue("defaultdir", "filetranspath", "")
        defaultDirText.text = folder ? decodeURIComponent(String(folder).replace(/^file:\/\//, "")) : core.getDefaultDir()
    }

    function forgetPassword() {
        forgetPasswordButton.enabled = false
        autoLoginBox.enabled = false
        autoLoginBox.checked = false
        loginController.cancelRememberPassword()
    }

    function showPasswordAlert(text) {
        passwordAlert.text = text
        passwordAlert.visible = true
        passwordAlertTimer.restart()
    }

    function clearPasswordFields() {
        oldPasswordField.text = ""
        newPasswordField.text = ""
        confirmPasswordField.text = ""
    }

    // The own password, checked as the initial-password prompt checks it but for the old password
    // taken again and the initial password.
    function changePassword() {
        if (experience) {
            experiencePrompt()
            return
        }
        var failure = passwordcontroller.checkPassWordInput(oldPasswordField.text, newPasswordField.text,
                                                            confirmPasswordField.text, false)
        if (failure !== "") {
            showPasswordAlert(failure)
            return
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            showPasswordAlert("您已处于离线状态，请上线后再次尝试")
            return
        }
        asked.ask(passwordcontroller.changePassWord({ "orgid": orgid, "ekid": ekid, "edittype": 2,
                                                      "oldpassword": oldPasswordField.text,
                                                      "password": newPasswordField.text }))
    }

    PendingAnswers {
        id: asked
        onNotKnown: {
            settingView.clearPasswordFields()
            settingView.showPasswordAlert(answerteller.notKnownText)
        }
    }
    Connections {
        target: passwordcontroller
        function onChangePassWordResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            settingView.clearPasswordFields()
            if (answer === undefined || answer.result === undefined || answer.result !== 0) {
                settingView.showPasswordAlert("修改失败")
                return
            }
            passwordcontroller.changeAccountPassWord()
            // The log-out hides this window: the log-in window says it, unless the session stays.
            if (!systemtrayicon.logOutTelling("修改成功"))
                settingView.showPasswordAlert("修改成功")
        }
    }

    Timer { id: passwordAlertTimer; interval: 2000; onTriggered: passwordAlert.visible = false }

    function showFeedbackAlert(text, refused) {
        feedbackAlert.color = refused ? "#d9534f" : "#2a9d3c"
        feedbackAlert.text = text
        feedbackAlertTimer.restart()
    }

    // The suggestion goes to the service's feedback account "800" as a text, only while on line.
    function sendFeedback() {
        var text = feedbackInput.text.trim()
        if (text === "") {
            showFeedbackAlert("请输入您的意见或建议", true)
            return
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            showFeedbackAlert("您已处于离线状态，无法发送信息，请上线后再次尝试", true)
            return
        }
        chatcontroller.sendMsg("800", text)
        feedbackInput.text = ""
        showFeedbackAlert("已发送，感谢您的意见", false)
    }

    Timer { id: feedbackAlertTimer; interval: 3000; onTriggered: feedbackAlert.text = "" }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: refresh()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settingTabs"
            Layout.fillWidth: true
            BarTabButton {
                objectName: "basicTab"
                text: "基本设置"
            }
            BarTabButton {
                objectName: "passwordTab"
                text: "密码修改"
            }
            BarTabButton {
                objectName: "updateTab"
                text: "软件更新"
            }
            BarTabButton {
                objectName: "feedbackTab"
                text: "意见反馈"
            }
        }

        StackLayout {
            id: pages
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            currentIndex: tabs.currentIndex

            ColumnLayout {
                spacing: 12
                CheckBox {
                    id: autoStartBox
                    objectName: "autoStartBox"
                    text: "开机自动启动"
                    onClicked: settings.setValue(checked, "autoStart")
                }
                RowLayout {
                    spacing: 12
                    CheckBox {
                        id: autoLoginBox
                        objectName: "autoLoginBox"
                        text: "自动登录"
                        onClicked: loginController.setAutoLogin(checked)
                    }
                    Button {
                        id: forgetPasswordButton
                        objectName: "forgetPasswordButton"
                        text: "取消记住密码"
                        onClicked: settingView.forgetPassword()
                    }
                }
                Label {
                    text: "文件默认保存位置"
                    color: "#333333"
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        id: defaultDirText
                        objectName: "defaultDirText"
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        color: "#666666"
                    }
                    Button {
                        objectName: "chooseDefaultDirButton"
                        text: "更改"
                        onClicked: settingView.chooseDefaultDir()
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: 8
                rowSpacing: 10
                Label { text: "原密码:"; color: "#333333" }
                TextField {
                    id: oldPasswordField
                    objectName: "oldPasswordField"
                    enabled: !settingView.experience
                    Layout.fillWidth: true
                    placeholderText: "输入原密码"
                    // The password as it is, whatever characters it was given elsewhere.
                    echoMode: showPasswordBox.checked ? TextInput.Normal : TextInput.Password
                }
                Label { text: "新密码:"; color: "#333333" }
                TextField {
                    id: newPasswordField
                    objectName: "newPasswordField"
                    enabled: !settingView.experience
                    Layout.fillWidth: true
                    placeholderText: "6-16个常用字符、数字"
                    echoMode: showPasswordBox.checked ? TextInput.Normal : TextInput.Password
                    validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
                }
                Label { text: "确认密码:"; color: "#333333" }
                TextField {
                    id: confirmPasswordField
                    objectName: "confirmPasswordField"
                    enabled: !settingView.experience
                    Layout.fillWidth: true
                    placeholderText: "6-16个常用字符、数字"
                    echoMode: showPasswordBox.checked ? TextInput.Normal : TextInput.Password
                    validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
                    Keys.onReturnPressed: settingView.changePassword()
                    Keys.onEnterPressed: settingView.changePassword()
                }
                Item { width: 1; height: 1 }
                CheckBox { id: showPasswordBox; objectName: "showPasswordBox"; text: "显示密码" }
                Item { width: 1; height: 1 }
                Button {
                    objectName: "changePasswordButton"
                    text: "修改密码"
                    onClicked: settingView.changePassword()
                }
                Label {
                    id: passwordAlert
                    objectName: "passwordAlert"
                    Layout.columnSpan: 2
                    visible: false
                    color: "#d9534f"
                    textFormat: Text.PlainText
                }
                Item { Layout.columnSpan: 2; Layout.fillHeight: true }
            }

            ColumnLayout {
                spacing: 12
                Label {
                    objectName: "versionText"
                    text: "当前版本：" + Qt.application.version
                    textFormat: Text.PlainText
                    color: "#333333"
                }
                CheckBox {
                    id: autoUpdateBox
                    objectName: "autoUpdateBox"
                    text: "软件启动时检查更新"
                    onClicked: settings.setValue(checked ? "true" : "false", "autoUpdate", "Settings")
                }
                Button {
                    objectName: "checkUpdateButton"
                    text: "检查更新"
                    onClicked: updater.checkUpdate(false)
                }
                // The about window, also where the desktop shows no tray.
                Button {
                    objectName: "aboutButton"
                    text: "关于"
                    onClicked: systemtrayicon.openAboutWindow()
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            ColumnLayout {
                spacing: 10
                Label {
                    text: "您的意见和建议将发送给我们的客服："
                    color: "#333333"
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 120
                    TextArea {
                        id: feedbackInput
                        objectName: "feedbackInput"
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        placeholderText: "请输入您的意见或建议"
                        background: Rectangle { border.color: "#d6dde3" }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        id: feedbackAlert
                        objectName: "feedbackAlert"
                        // Kept in the row while empty, so that "提交" stays where it is.
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                    }
                    Button {
                        objectName: "feedbackSendButton"
                        text: "提交"
                        onClicked: settingView.sendFeedback()
                    }
                }
            }
        }
    }

    NoticeBox { id: notice }
}
