import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// The organisation's own window. The administrator edits its name, short name and the default
// password of new members; an employee edits the own telephone number. A demo account sends
// neither; nothing is sent off line, and an answer that never comes is given up after a while.
FramelessWindow {
    id: view
    objectName: "organizationView"
    title: "组织信息"

    property string orgid: ""
    property string ownEkid: ""
    property string orgname: ""
    property string shortname: ""
    property bool administrator: false
    property bool experience: false
    // The creator's name, telephone and phone, as the log-in answer gave them; sent unchanged.
    property string createname: ""
    property string createtel: ""
    property string createphone: ""
    readonly property bool waiting: asked.waiting

    // The organisation's new name and short name, once the service agreed.
    signal saved(string name, string shortname)
    signal experiencePrompt()

    width: 380
    height: content.implicitHeight + 36 + 40
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: view.destroy()

    function ownTelephone() {
        var own = orgarchcontroller.getEmpByEkid(Number(orgid), ownEkid)
        return own && own.tel !== undefined && own.tel !== null ? String(own.tel) : ""
    }

    function submitOrganization() {
        var name = nameField.text.trim()
        var shortName = shortNameField.text.trim()
        var password = defaultPasswordField.text
        if (name === "") {
            notice.show("请输入组织名称")
            return
        }
        if (password !== "" && (password.length < 6 || password.length > 16)) {
            notice.show("默认密码为6~16位")
            return
        }
        var sent = { "name": name, "shortname": shortName === "" ? name.substring(0, 7) : shortName }
        // The answer is told with the names sent, whatever the fields hold when it comes.
        asked.ask(orgarchcontroller.regEnterprise({ "edittype": 1, "orgid": orgid, "name": sent.name,
                                                    "shortname": sent.shortname,
                                                    "defaultpassword": password, "createname": createname,
                                                    "createtel": createtel, "createphone": createphone }), sent)
    }

    function submit() {
        if (waiting)
            return
        if (experience) {
            experiencePrompt()
            return
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            notice.show("您已处于离线状态，请上线后再次尝试")
            return
        }
        if (administrator) {
            submitOrganization()
        } else {
            asked.ask(orgarchcontroller.editEmpTel(orgid, telField.text.trim()))
        }
    }

    onWaitingChanged: waiting ? answerWait.restart() : answerWait.stop()

    Timer {
        id: answerWait
        interval: 15000
        onTriggered: {
            asked.giveUp(orgarchcontroller)
            notice.show("操作超时!")
        }
    }

    PendingAnswers { id: asked }
    Connections {
        target: orgarchcontroller
        enabled: view.waiting
        function onRegResult(answer) {
            var sent = asked.take(answer.requestid)
            if (sent === undefined)
                return
            if (answer.result === 0) {
                orgarchcontroller.changeOrgShortName(sent.shortname, sent.name)
                defaultPasswordField.text = ""
                view.saved(sent.name, sent.shortname)
                notice.show("编辑成功")
            } else {
                notice.show(answer.result === 2 ? "已有同名组织" : "编辑失败")
            }
        }
        function onEditEmpResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            notice.show(answer.result === 0 ? "编辑成功" : "编辑失败")
        }
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 12

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            rowSpacing: 10
            columnSpacing: 10
            Label { text: "组织名称"; color: "#333333" }
            TextField {
                id: nameField
                objectName: "orgNameField"
                Layout.fillWidth: true
                selectByMouse: true
                enabled: view.administrator
                maximumLength: 50
                text: view.orgname
            }
            Label { text: "组织简称"; color: "#333333" }
            TextField {
                id: shortNameField
                objectName: "orgShortNameField"
                Layout.fillWidth: true
                selectByMouse: true
                enabled: view.administrator
                maximumLength: 7
                text: view.shortname
            }
            Label { text: "组织号"; color: "#333333" }
            Label {
                objectName: "orgNumberText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                color: "#666666"
                text: view.orgid
            }
            Label { text: "默认密码"; color: "#333333"; visible: view.administrator }
            TextField {
                id: defaultPasswordField
                objectName: "orgDefaultPasswordField"
                visible: view.administrator
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: "新成员的初始密码，不改则留空"
                validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
            }
            Label { text: "电话"; color: "#333333"; visible: !view.administrator }
            TextField {
                id: telField
                objectName: "ownTelField"
                visible: !view.administrator
                Layout.fillWidth: true
                selectByMouse: true
                maximumLength: 20
                text: view.administrator ? "" : view.ownTelephone()
                Keys.onReturnPressed: view.submit()
                Keys.onEnterPressed: view.submit()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "orgSaveButton"
                text: "保存"
                enabled: !view.waiting
                onClicked: view.submit()
            }
            Button {
                objectName: "orgCancelButton"
                text: "取消"
                onClicked: view.close()
            }
        }
    }

    NoticeBox { id: notice }
}
