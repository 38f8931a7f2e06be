import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// Registration of an organisation: the founder's mobile number is proved with a text-message
// code, then the organisation is created with the founder as administrator.
Window {
    id: window
    objectName: "registerWindow"
    title: "注册组织"
    width: 500
    height: 470
    flags: Qt.FramelessWindowHint | Qt.Dialog | Qt.WindowStaysOnTopHint
    modality: Qt.WindowModal
    color: "#ffffff"

    property int secondsLeft: 0
    readonly property bool masked: proofs.waiting || asked.waiting
    // "服务及隐私协议", made on its first click.
    property var agreementView: null
    property var typeList: [{ "text": "企业", "type": 0 }, { "text": "校友", "type": 1 }, { "text": "协会", "type": 3 },
                            { "text": "商会", "type": 4 }, { "text": "行政事业", "type": 5 },
                            { "text": "部门/团队", "type": 6 }, { "text": "其他", "type": 7 }, { "text": "个人", "type": 8 }]

    signal registered(string orgid, string orgname, string phone)

    function fill(name, phone) {
        nameField.text = name
        phoneField.text = phone
    }

    // In the middle of the screen at every opening: shown again, the window would keep the place
    // the window system last gave it, the screen's corner where none was given.
    function centre() {
        x = screen.virtualX + (screen.width - width) / 2
        y = screen.virtualY + (screen.height - height) / 2
    }

    function showAlert(text) {
        alert.text = text
    }

    function stopCountdown() {
        countdown.stop()
        secondsLeft = 0
        codeButton.text = "请输入验证码"
    }

    function openAgreement() {
        if (!agreementView)
            agreementView = Qt.createComponent("AgreementView.qml").createObject(window, { "transientParent": window })
        if (!agreementView)
            return
        agreementView.show()
        agreementView.raise()
        agreementView.requestActivate()
    }

    // A closed window opens again as new: no countdown, no notice, nothing typed.
    function reset() {
        countdown.stop()
        secondsLeft = 0
        codeButton.text = "获取验证码"
        asked.clear()
        proofs.clear()
        codes.clear()
        showAlert("")
        for (var field of [orgField, nameField, phoneField, codeField, passwordField])
            field.text = ""
        typeBox.currentIndex = 0
        agreeBox.checked = true
        if (agreementView)
            agreementView.close()
    }

    function askCode() {
        var phone = phoneField.text.trim()
        if (phone === "") {
            showAlert("请输入手机号")
            return
        }
        if (dialpadcontroller.getInputType(phone) !== 1) {
            showAlert("输入的手机号格式错误")
            return
        }
        secondsLeft = 60
        codeButton.text = "%1秒后再获取".arg(secondsLeft)
        countdown.start()
        codes.ask(registercontroller.getAuthCode({ "type": 1, "phone": phone }))
    }

    function submit() {
        if (orgField.text.trim() === "") return showAlert("请输入企业名称")
        if (nameField.text.trim() === "") return showAlert("请输入名字")
        var phone = phoneField.text.trim()
        if (phone === "") return showAlert("请输入手机号")
        if (dialpadcontroller.getInputType(phone) !== 1) return showAlert("输入的手机号格式错误")
        var password = passwordField.text.trim()
        if (password === "") return showAlert("请输入密码")
        if (password.length < 6) return showAlert("请输入至少6位数密码")
        if (!agreeBox.checked) return showAlert("请先阅读和同意相关服务条款")
        var code = Number.fromLocaleString(Qt.locale(), codeField.text)
        if (codeField.text === "" || isNaN(code))
            return
        showAlert("")
        // The organisation is made of what was sent with the proof, whatever the form holds then.
        var chosen = typeBox.currentIndex >= 0 && typeList.length > 0 ? String(typeList[typeBox.currentIndex].type) : "0"
        var founding = { "name": orgField.text.trim(), "founder": nameField.text.trim(), "phone": phone,
                         "password": password, "orgtype": chosen }
        proofs.ask(registercontroller.registerUser({ "type": 1, "phone": phone, "authcode": code, "password": password }),
                   founding)
    }

    function found(founding) {
        asked.ask(orgarchcontroller.regEnterprise({ "edittype": 0, "name": founding.name,
                                                    "shortname": founding.name.substring(0, 7),
                                                    "adminpassword": founding.password,
                                                    "createname": founding.founder,
                                                    "createphone": founding.phone,
                                                    "extra": { "orgtype": founding.orgtype, "email": "" } }),
                  founding)
    }

    onVisibleChanged: if (visible) orgarchcontroller.getEnType()
    onClosing: reset()

    // The organisations being made, the proofs (phone and code) sent and the codes asked, each under
    // the number its controller gave it, keeping what was sent.
    PendingAnswers { id: asked }
    PendingAnswers { id: proofs }
    PendingAnswers { id: codes }
    Connections {
        target: orgarchcontroller
        // unpaired: the organisation types, one list for whoever asked: the window keeps the latest.
        function onRecvEnType(answer) {
            if (answer.result !== 0)
                return
            var list = []
            var types = answer.entypelist || []
            for (var i = 0; i < types.length; ++i)
                list.push({ "text": types[i].text, "type": types[i].type })
            window.typeList = list
        }
        function onRegResult(answer) {
            var founding = asked.take(answer.requestid)
            if (founding === undefined)
                return
            window.stopCountdown()
            if (answer.result === 0) {
                window.showAlert("创建成功")
                window.registered(String(answer.orgid), founding.name, founding.phone)
                window.close()
            } else if (answer.result === 2) {
                window.showAlert("已有同名组织")
                orgField.forceActiveFocus()
            } else {
                window.showAlert("注册失败")
            }
        }
    }

    Connections {
        target: registercontroller
        function onRecvAuthCode(answer) {
            if (codes.take(answer.requestid) === undefined)
                return
            if (answer.result === 0) {
                window.showAlert("验证码已发,请注意查收")
            } else if (answer.result === 1) {
                window.stopCountdown()
                window.showAlert("验证码获取失败")
            }
        }
        function onRegisterResult(answer) {
            var founding = proofs.take(answer.requestid)
            if (founding === undefined)
                return
            if (answer.result === 0) {
                window.found(founding)
                return
            }
            window.stopCountdown()
            if (answer.result === 1) window.showAlert("验证失败")
            else if (answer.result === 2) window.showAlert("验证码不存在")
            else if (answer.result === 3) window.showAlert("验证码请求超时")
        }
    }

    Timer {
        id: countdown
        interval: 1000
        repeat: true
        onTriggered: {
            window.secondsLeft -= 1
            if (window.secondsLeft <= 0)
                window.stopCountdown()
            else
                codeButton.text = "%1秒后再获取".arg(window.secondsLeft)
        }
    }

    Rectangle { anchors.fill: parent; color: "transparent"; border.color: "#54b3e1" }

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        Text { text: "注册组织"; font.pixelSize: 16 }
        Row {
            spacing: 6
            Text { text: "类型"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: typeBox; objectName: "typeBox"; width: 300; model: window.typeList; textRole: "text" }
        }
        Row {
            spacing: 6
            Text { text: "名称"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: orgField; objectName: "orgNameField"; width: 300; placeholderText: "输入创建组织名称" }
        }
        Row {
            spacing: 6
            Text { text: "姓名"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: nameField; objectName: "founderNameField"; width: 300; placeholderText: "输入姓名" }
        }
        Row {
            spacing: 6
            Text { text: "手机号码"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: phoneField
                objectName: "founderPhoneField"
                width: 300
                placeholderText: "输入手机号用于验证或找回密码"
                validator: RegularExpressionValidator { regularExpression: /([1-9][0-9]{0,10})?/ }
            }
        }
        Row {
            spacing: 6
            Text { text: "验证码"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: codeField; objectName: "codeField"; width: 180; placeholderText: "请输入验证码" }
            Button {
                id: codeButton
                objectName: "codeButton"
                width: 114
                text: "获取验证码"
                enabled: window.secondsLeft <= 0
                onClicked: window.askCode()
            }
        }
        Row {
            spacing: 6
            Text { text: "登录密码"; width: 70; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: passwordField
                objectName: "founderPasswordField"
                width: 300
                echoMode: TextInput.Password
                placeholderText: "输入6-16位常见数字、字符"
                validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
            }
        }
        Row {
            spacing: 6
            CheckBox { id: agreeBox; objectName: "agreeBox"; text: "阅读并同意"; checked: true }
            Text {
                objectName: "agreementLink"
                anchors.verticalCenter: parent.verticalCenter
                text: "服务及隐私协议"
                color: "#54b3e1"
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: window.openAgreement()
                }
            }
        }
        Row {
            spacing: 12
            Button { objectName: "registerOk"; text: "确定"; onClicked: window.submit() }
            Button {
                objectName: "registerCancel"
                text: "取消(C)"
                onClicked: window.close()
                Shortcut { sequence: "Alt+C"; onActivated: window.close() }
            }
        }
        Text { id: alert; objectName: "registerAlert"; color: "#d9534f"; textFormat: Text.PlainText }
    }

    Rectangle {
        anchors.fill: parent
        visible: window.masked
        color: "#80000000"
        Text { anchors.centerIn: parent; text: "注册组织,请稍候"; color: "#ffffff"; font.pixelSize: 16 }
        MouseArea { anchors.fill: parent }
    }
}
