import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// The demo account window: a name and a mobile number make a demo organisation and account, and
// the program logs in with it at once.
Window {
    id: window
    objectName: "experienceWindow"
    title: "体验帐号"
    width: 350
    height: 300
    flags: Qt.FramelessWindowHint | Qt.Dialog
    modality: Qt.WindowModal
    color: "#ffffff"

    readonly property bool busy: asked.waiting

    signal cancelled()

    function showAlert(text) {
        alert.text = text
    }

    function start() {
        var phone = phoneField.text.trim()
        if (phone === "") {
            showAlert("请输入手机号")
            return
        }
        if (dialpadcontroller.getInputType(phone) !== 1) {
            showAlert("输入的手机号格式错误")
            return
        }
        if (nameField.text.trim() === "") {
            showAlert("请输入名字")
            return
        }
        showAlert("")
        asked.ask("")
        busyTimer.restart()
        experienceController.registeredExperience({ "phone": phone, "username": nameField.text.trim() })
    }

    onVisibleChanged: {
        if (!visible)
            return
        orgarchcontroller.getEnType()
        var last = experienceController.readExperienceAccount()
        if (last.expF === "1") {
            phoneField.text = last.expP || ""
            nameField.text = last.expA || ""
        }
    }

    PendingAnswers { id: asked }
    Connections {
        target: experienceController
        function onRegisteredExperienceSingle(answer) {
            // Other results leave the wait to its time-out.
            if (!asked.has("") || (answer.result !== 0 && answer.result !== 2))
                return
            asked.forget("")
            busyTimer.stop()
            orgarchcontroller.experienceAccount(true)
            experienceController.recordExperienceAccount(nameField.text.trim(), phoneField.text.trim(), "1")
            orgarchcontroller.loginOrg({ "userno": answer.phone, "orgid": answer.orgid, "password": answer.pass,
                                         "rememberpassword": false, "autologin": false })
            window.close()
        }
        // unpaired: the demo log-in itself goes through the organisation log-in; its own answer
        // shows nothing.
        function onLoginExperienceSingle(answer) {}
    }

    Timer {
        id: busyTimer
        interval: 20000
        onTriggered: {
            asked.forget("")
            window.showAlert("连接服务器超时")
        }
    }

    Rectangle { anchors.fill: parent; color: "transparent"; border.color: "#54b3e1" }

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Text { text: "体验帐号"; font.pixelSize: 16 }
        Row {
            spacing: 6
            Text { text: "姓名"; width: 60; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: nameField; objectName: "experienceName"; width: 220; enabled: !window.busy }
        }
        Row {
            spacing: 6
            Text { text: "手机号"; width: 60; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: phoneField; objectName: "experiencePhone"; width: 220; enabled: !window.busy }
        }
        BusyIndicator { running: window.busy; visible: running; height: 30; width: 30 }
        Row {
            spacing: 12
            Button { objectName: "experienceStart"; text: "立即体验"; enabled: !window.busy; onClicked: window.start() }
            Button {
                objectName: "experienceCancel"
                text: "取消"
                enabled: !window.busy
                onClicked: {
                    window.cancelled()
                    window.close()
                }
            }
        }
        Text { id: alert; objectName: "experienceAlert"; color: "#d9534f"; textFormat: Text.PlainText }
    }
}
