import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// A logged-in user founds another organisation, as its administrator: its name and short name,
// the administrator's password and the default password of new members. The founder's phone is
// the logged-in one. Nothing is sent off line, and an answer that never comes is given up after a
// while.
FramelessWindow {
    id: view
    objectName: "newOrganizationView"
    title: "创建组织"

    property string ownName: ""
    property string ownPhone: ""
    property bool experience: false
    readonly property bool waiting: asked.waiting

    signal experiencePrompt()

    width: 400
    height: content.implicitHeight + 36 + 40
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: view.destroy()

    function validPassword(text) {
        return text.length >= 6 && text.length <= 16
    }

    function submit() {
        if (waiting)
            return
        if (experience) {
            experiencePrompt()
            return
        }
        var name = nameField.text.trim()
        if (name === "") {
            notice.show("请输入组织名称")
            return
        }
        if (founderField.text.trim() === "") {
            notice.show("请输入姓名")
            return
        }
        // Each password by the field's name: the form has two.
        if (!validPassword(adminPasswordField.text)) {
            notice.show("管理员密码为6~16位")
            return
        }
        if (!validPassword(defaultPasswordField.text)) {
            notice.show("默认密码为6~16位")
            return
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            notice.show("您已处于离线状态，请上线后再次尝试")
            return
        }
        var shortName = shortNameField.text.trim()
        asked.ask(orgarchcontroller.regEnterprise({ "edittype": 0, "name": name,
                                                    "shortname": shortName === "" ? name.substring(0, 7) : shortName,
                                                    "adminpassword": adminPasswordField.text,
                                                    "defaultpassword": defaultPasswordField.text,
                                                    "createname": founderField.text.trim(),
                                                    "createtel": telField.text.trim(), "createphone": ownPhone }))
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
            if (asked.take(answer.requestid) === undefined)
                return
            if (answer.result === 0) {
                adminPasswordField.text = ""
                defaultPasswordField.text = ""
                notice.show("创建成功")
                createdText.text = "组织号：" + String(answer.orgid) + "，用 " + view.ownPhone + "@"
                        + String(answer.orgid) + " 登录"
            } else {
                notice.show("已有同名组织")
            }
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
                objectName: "newOrgNameField"
                Layout.fillWidth: true
                selectByMouse: true
                maximumLength: 50
                placeholderText: "输入创建组织名称"
            }
            Label { text: "组织简称"; color: "#333333" }
            TextField {
                id: shortNameField
                objectName: "newOrgShortNameField"
                Layout.fillWidth: true
                selectByMouse: true
                maximumLength: 7
                placeholderText: "不填则取名称的前7个字"
            }
            Label { text: "姓名"; color: "#333333" }
            TextField {
                id: founderField
                objectName: "newOrgFounderField"
                Layout.fillWidth: true
                selectByMouse: true
                text: view.ownName
            }
            Label { text: "电话"; color: "#333333" }
            TextField {
                id: telField
                objectName: "newOrgTelField"
                Layout.fillWidth: true
                selectByMouse: true
                maximumLength: 20
            }
            Label { text: "手机号码"; color: "#333333" }
            Label {
                objectName: "newOrgPhoneText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                color: "#666666"
                text: view.ownPhone
            }
            Label { text: "管理员密码"; color: "#333333" }
            TextField {
                id: adminPasswordField
                objectName: "newOrgAdminPasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: "输入6-16位常见数字、字符"
                validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
            }
            Label { text: "默认密码"; color: "#333333" }
            TextField {
                id: defaultPasswordField
                objectName: "newOrgDefaultPasswordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: "新成员的初始密码"
                validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9@!#%^&*.~]{0,16}/ }
                Keys.onReturnPressed: view.submit()
                Keys.onEnterPressed: view.submit()
            }
        }

        Label {
            id: createdText
            objectName: "newOrgCreatedText"
            Layout.fillWidth: true
            visible: text !== ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#333333"
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "newOrgCreateButton"
                text: "创建"
                enabled: !view.waiting
                onClicked: view.submit()
            }
            Button {
                objectName: "newOrgCancelButton"
                text: "取消"
                onClicked: view.close()
            }
        }
    }

    NoticeBox { id: notice }
}
