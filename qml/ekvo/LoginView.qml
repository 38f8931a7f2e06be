import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The QML log-in form: remembered accounts, the account and password fields, the two choices,
// and the organisation log-in through orgarchcontroller.loginOrg. The checks of the fields live
// in loginController.checkLoginInput.
Item {
    id: view
    objectName: "loginForm"

    // Opened again by a log-out: a remembered auto-login does not start by itself.
    property bool openedByLogout: false
    property bool logining: false
    property var accountList: []
    property var enterpriseList: []
    // Whether to log in once the remembered password being read is there.
    property bool loginWhenRead: false
    // The remembered account whose password the form holds or reads; empty when it holds none
    // (a password typed by hand belongs to what is typed).
    property string filledFor: ""

    signal registerClicked()
    signal experienceClicked()
    signal loggedIn()

    // The password comes from the keyring, read for the one account picked.
    function fillFrom(entry, logInThen) {
        accountField.text = entry.userid
        passwordField.text = ""
        rememberBox.checked = entry.remembered === true
        // Without a remembered password there is nothing to log in with by itself.
        autoLoginBox.checked = !!entry.autologin && rememberBox.checked
        passwords.clear()
        filledFor = entry.remembered === true ? entry.userid : ""
        loginWhenRead = entry.remembered === true && logInThen === true
        if (entry.remembered === true) {
            passwords.ask(entry.id)
            loginController.readPassword(entry.id)
        }
    }

    // A row of the drop-down picked. Emptying the lists takes the row away, so the row's own
    // handler does no more than call here.
    function pickAccount(entry) {
        fillFrom(entry)
        accountList = []
        enterpriseList = []
    }

    function forgetAccount(entry) {
        loginController.delAccount(entry.id)
        if (accountField.text === entry.userid)
            accountField.text = ""
        accountList = loginController.getAccountByInputContent(accountField.text)
    }

    function refreshKeyringNotice() {
        keyringNotice.text = loginController.passwordNotKeptReason()
    }

    // No remembered password in the form, nor one on its way. The boxes stay as the user sees
    // them: what they choose goes with the password typed next.
    function dropRememberedPassword() {
        passwords.clear()
        loginWhenRead = false
        filledFor = ""
        passwordField.text = ""
    }

    // The form as stored for the account in it: its password only when one is remembered.
    function forgetTyped() {
        dropRememberedPassword()
        rememberBox.checked = false
        autoLoginBox.checked = false
    }

    // When the view opens: the account still in the form (after a log-out) or the newest
    // remembered one, filled in as stored, logged in at once when it asks so.
    function prepare(byLogout) {
        refreshKeyringNotice()
        openedByLogout = byLogout
        logining = false
        var accounts = loginController.getAccount()
        // An interface switch logs in again as the last account did.
        var resume = loginController.takeResumeLogin()
        var entry = accountField.text === "" ? accounts[0] : accounts.find(function(account) {
            return account.userid === accountField.text
        })
        if (entry)
            fillFrom(entry, (entry.autologin || resume) && !openedByLogout)
        else
            forgetTyped()
        // The keys go where the user types next: the password of an account already filled in.
        if (accountField.text === "")
            accountField.forceActiveFocus()
        else
            passwordField.forceActiveFocus()
    }

    function forgetLookUpsBut(lookUp) {
        for (var asked in lookUps.asked) {
            if (asked !== lookUp)
                lookUps.forget(asked)
        }
    }

    function showMessage(text) {
        message.text = text
    }

    function login() {
        if (logining) {
            cancelLogin()
            return
        }
        var checked = loginController.checkLoginInput(accountField.text, passwordField.text)
        if (checked.message !== undefined) {
            showMessage(checked.message)
            return
        }
        accountField.text = checked.account
        showMessage("")
        loginController.setLoginState(checked.account, passwordField.text, rememberBox.checked, autoLoginBox.checked)
        orgarchcontroller.experienceAccount(false)
        logining = true
        loginTimer.restart()
        orgarchcontroller.loginOrg({ "userno": checked.userno, "orgid": checked.orgid,
                                     "password": passwordField.text, "rememberpassword": rememberBox.checked,
                                     "autologin": autoLoginBox.checked, "clearAll": true })
    }

    function cancelLogin() {
        loginTimer.stop()
        logining = false
        systemtrayicon.slot_onLogout()
    }

    // The organisation log-in answer, as the root view receives it.
    function loginAnswer(answer) {
        loginTimer.stop()
        logining = false
        switch (answer.result) {
        case 0: showMessage(""); loggedIn(); break
        case 1: showMessage("登录失败"); break
        case 2: showMessage("帐号不存在"); break
        case 3: showMessage("密码错误"); passwordField.text = ""; break
        case 4: showMessage("企业不存在"); break
        default: showMessage("登录失败"); break
        }
    }

    // The new account's password is typed, never the previous account's remembered one.
    function registered(orgid, orgname, phone) {
        dropRememberedPassword()
        accountField.text = phone + "@" + orgid
        passwordField.forceActiveFocus()
        showMessage("注册\"%1\"组织成功，组织号%2，请登录后添加成员、移动办公".arg(orgname).arg(orgid))
    }

    Timer {
        id: loginTimer
        interval: 20000
        onTriggered: {
            view.logining = false
            view.showMessage("连接服务器超时，请检查网络或重试")
        }
    }

    // The account whose remembered password is being read.
    PendingAnswers { id: passwords }
    // The number the account box looks up now, under itself; a number typed over is forgotten,
    // so its late answer lists nothing under another.
    PendingAnswers { id: lookUps }
    Connections {
        target: loginController
        function onPasswordRead(accountId, password) {
            if (passwords.take(accountId) === undefined)
                return
            passwordField.text = password
            if (view.loginWhenRead && password !== "")
                view.login()
        }
    }

    // The organisations of what the account box still asks for: {"orgid", "orgname"} each.
    Connections {
        target: orgarchcontroller
        // Each row is the number asked "@" one of its organisations.
        function onRecvEnList(orgs, asked) {
            if (lookUps.take(asked) === undefined)
                return
            var listed = function(userid) {
                return view.accountList.some(function(account) { return account.userid === userid })
            }
            var list = []
            for (var i = 0; i < orgs.length; ++i) {
                var userid = asked + "@" + orgs[i].orgid
                if (!listed(userid))
                    list.push({ "userid": userid, "orgname": orgs[i].orgname,
                                "password": "", "autologin": false, "id": -1 })
            }
            view.enterpriseList = list
        }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 12

        Text {
            text: "Ekvo企业版"
            font.pixelSize: 24
            color: "#ffffff"
            anchors.horizontalCenter: parent.horizontalCenter
        }

        TextField {
            id: accountField
            objectName: "accountField"
            width: parent.width
            placeholderText: "手机号/EK号@组织号"
            selectByMouse: true
            // However the text changes (typed, filled in, cleared), only its own look-up is listed.
            onTextChanged: view.forgetLookUpsBut(orgarchcontroller.phoneLookUpText(text))
            onTextEdited: {
                view.enterpriseList = []
                // A remembered password is that account's: another account typed takes none of it.
                if (view.filledFor !== "" && text !== view.filledFor)
                    view.dropRememberedPassword()
                var lookUp = orgarchcontroller.phoneLookUpText(text)
                if (lookUp !== "") {
                    lookUps.ask(lookUp)
                    orgarchcontroller.getEnterprise({ "content": lookUp })
                }
                if (text.indexOf("@") < 0 && text.length >= 1 && text.length <= 12) {
                    view.accountList = loginController.getAccountByInputContent(text)
                    for (var i = 0; i < view.accountList.length; ++i) {
                        if (view.accountList[i].userid === text)
                            view.fillFrom(view.accountList[i], view.accountList[i].autologin && !view.openedByLogout)
                    }
                } else {
                    view.accountList = []
                }
            }
        }

        ListView {
            id: accountDrop
            objectName: "accountDrop"
            width: parent.width
            height: Math.min(count, 4) * 26
            clip: true
            model: view.accountList.concat(view.enterpriseList)
            delegate: Rectangle {
                objectName: "accountRow" + index
                width: accountDrop.width
                height: 26
                color: pick.containsMouse ? "#e0f0fa" : "#ffffff"
                Text {
                    objectName: "accountRowText" + index
                    anchors.verticalCenter: parent.verticalCenter
                    x: 6
                    text: modelData.userid + (modelData.orgname ? "  " + modelData.orgname : "")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                }
                MouseArea {
                    id: pick
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: view.pickAccount(modelData)
                }
                Text {
                    visible: modelData.id >= 0
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: "×"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.forgetAccount(modelData)
                    }
                }
            }
        }

        TextField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            echoMode: TextInput.Password
            placeholderText: "密码"
            onAccepted: view.login()
        }

        Row {
            spacing: 12
            CheckBox {
                id: rememberBox
                objectName: "rememberBox"
                text: "记住密码"
                onToggled: {
                    if (!checked)
                        autoLoginBox.checked = false
                    view.refreshKeyringNotice()
                }
            }
            CheckBox {
                id: autoLoginBox
                objectName: "autoLoginBox"
                text: "自动登录"
                onToggled: if (checked) rememberBox.checked = true
            }
        }

        // Why the remembered password is not kept, once the keyring failed in this session.
        Text {
            id: keyringNotice
            objectName: "keyringNotice"
            visible: text !== ""
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#fff4b0"
            font.pixelSize: 12
        }

        Button {
            id: loginButton
            objectName: "loginButton"
            width: parent.width
            text: view.logining ? "取 消" : "登  录"
            onClicked: view.login()
        }

        Text {
            id: message
            objectName: "loginMessage"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#ffffff"
            font.pixelSize: 13
        }

        Row {
            spacing: 16
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                objectName: "registerLink"
                text: "注册组织"
                color: "#ffffff"
                font.underline: true
                MouseArea { anchors.fill: parent; onClicked: view.registerClicked() }
            }
            Text {
                objectName: "experienceLink"
                text: "体验试用"
                visible: false
                color: "#ffffff"
                font.underline: true
                MouseArea { anchors.fill: parent; onClicked: view.experienceClicked() }
            }
        }
    }
}
