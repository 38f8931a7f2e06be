import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "../components"

// The administrator's member form: a new member (of the department it was asked for; an ordinary
// user unless ticked) or the member with that user number edited. A changed mobile number goes
// as a delete and an add of the same account. It closes once the service agrees.
FramelessWindow {
    id: form
    objectName: "empEditView"
    // Its password dialog is modal to it: were it transient for the main window, the dialog would
    // block the main window with it, and the next member's form could not be opened meanwhile.
    belongsToOpener: false

    property string orgid: ""
    property string deptno: ""
    // Empty for a new member.
    property string userid: ""
    readonly property bool waiting: asked.waiting
    readonly property bool adding: userid === ""
    // The service's refusals by result.
    readonly property var failures: ({ "1": adding ? "新建失败" : "编辑失败", "2": "该手机号已经存在!",
                                       "3": "该员工编号已存在!", "": "编辑失败" })
    readonly property var member: adding ? ({}) : orgarchcontroller.getEmpByUserId(orgid, userid)
    readonly property var departments: orgarchcontroller.getAllDeptFromLocal(orgid)

    title: adding ? "添加成员" : "编辑成员"
    width: 400
    // From the content: every row and the buttons show, whichever rows the form has.
    height: 37 + content.implicitHeight + 40
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: form.destroy()

    function text(key) {
        return member[key] !== undefined && member[key] !== null ? String(member[key]) : ""
    }

    function indexOfDept(number) {
        for (var i = 0; i < departments.length; ++i) {
            if (String(departments[i].deptno) === number)
                return i
        }
        return 0
    }

    function submit() {
        if (waiting)
            return
        var values = { "orgid": orgid, "name": nameField.text.trim(), "phone": phoneField.text.trim(),
                       "userid": useridField.text.trim(), "password": passwordField.text,
                       "post": postField.text.trim(), "tel": telField.text.trim(),
                       "extra": orderField.text.trim(), "usertype": adminBox.checked ? 0 : 1,
                       "deptno": departments.length > 0 ? String(departments[deptBox.currentIndex].deptno) : "",
                       "ekid": adding ? 0 : Number(text("ekid")),
                       // Kept as stored: the service replaces the whole employee with what comes.
                       "address": text("address"), "email": text("email"), "company": text("company") }
        if (values.name === "" || values.phone === "") {
            notice.show("请输入姓名和手机号")
            return
        }
        // A new number must be a mobile one; a member's stored number is kept as it is.
        if ((adding || values.phone !== text("phone")) && dialpadcontroller.getInputType(values.phone) !== 1) {
            notice.show("输入的手机号格式错误")
            phoneField.forceActiveFocus()
            return
        }
        if (values.userid === "") {
            notice.show("请输入用户名")
            return
        }
        if (adding && values.password.length < 6) {
            notice.show("密码为6~16位")
            return
        }
        timeout.restart()
        // A phone change's delete and add are one request, answered once under its number.
        if (!adding && values.phone !== text("phone")) {
            orgarchcontroller.editEmp({ "orgid": orgid, "edittype": 2, "userid": userid, "deptno": values.deptno })
            values.edittype = 0
        } else {
            values.edittype = adding ? 0 : 1
        }
        asked.ask(orgarchcontroller.editEmp(values))
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 12
        // Enter in any field presses "确定".
        Keys.onReturnPressed: form.submit()
        Keys.onEnterPressed: form.submit()

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            rowSpacing: 10
            columnSpacing: 10
            Label { text: "姓名"; color: "#333333" }
            TextField {
                id: nameField
                objectName: "empNameField"
                Layout.fillWidth: true
                selectByMouse: true
                text: form.text("name")
            }
            Label { text: "手机"; color: "#333333" }
            TextField {
                id: phoneField
                objectName: "empPhoneField"
                Layout.fillWidth: true
                selectByMouse: true
                text: form.text("phone")
            }
            Label { text: "用户名"; color: "#333333" }
            TextField {
                id: useridField
                objectName: "empUseridField"
                Layout.fillWidth: true
                selectByMouse: true
                enabled: form.adding
                text: form.userid
            }
            Label { text: "密码"; color: "#333333"; visible: form.adding }
            TextField {
                id: passwordField
                objectName: "empPasswordField"
                visible: form.adding
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: 16
            }
            Label { text: "部门"; color: "#333333" }
            ComboBox {
                id: deptBox
                objectName: "empDeptBox"
                Layout.fillWidth: true
                model: form.departments
                textRole: "name"
                currentIndex: form.indexOfDept(form.adding ? form.deptno : form.text("deptno"))
                // The names as they are stored, never read as mark-up.
                delegate: ItemDelegate {
                    objectName: "empDept_" + modelData.deptno
                    width: deptBox.width
                    highlighted: deptBox.highlightedIndex === index
                    contentItem: Text {
                        text: String(modelData.name)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        font: deptBox.font
                    }
                }
            }
            Label { text: "职位"; color: "#333333" }
            TextField {
                id: postField
                objectName: "empPostField"
                Layout.fillWidth: true
                selectByMouse: true
                text: form.text("post")
            }
            Label { text: "电话"; color: "#333333" }
            TextField {
                id: telField
                objectName: "empTelField"
                Layout.fillWidth: true
                selectByMouse: true
                text: form.text("tel")
            }
            Label { text: "员工编号"; color: "#333333" }
            TextField {
                id: orderField
                objectName: "empOrderField"
                Layout.fillWidth: true
                selectByMouse: true
                validator: IntValidator { bottom: 0 }
                // A new member starts with the next free number; the service keeps a member without
                // a number as number 0.
                text: form.adding ? String(orgarchcontroller.getSerialNumber())
                                  : form.text("extra") === "0" ? "" : form.text("extra")
            }
            Item { width: 1; height: 1 }
            CheckBox {
                id: adminBox
                objectName: "empAdminBox"
                text: "管理员"
                checked: !form.adding && Number(form.text("usertype")) === 0
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "memberPasswordButton"
                visible: !form.adding
                text: "设置成员密码"
                onClicked: passwordDialog.open()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "empOkButton"
                text: "确定"
                enabled: !form.waiting
                onClicked: form.submit()
            }
            Button {
                objectName: "empCancelButton"
                text: "取消"
                onClicked: form.close()
            }
        }
    }

    NoticeBox { id: notice }

    ChangePassWordDialog {
        id: passwordDialog
        transientParent: form
        orgid: form.orgid
        userid: form.userid
        ekid: form.text("ekid")
        onChanged: notice.show("修改成功")
    }

    Timer {
        id: timeout
        interval: 15000
        onTriggered: {
            asked.giveUp(orgarchcontroller)
            notice.show("操作超时!")
        }
    }

    PendingAnswers {
        id: asked
        // Told where the user is when the form closed before the answer.
        handOverTexts: form.failures
        onNotKnown: {
            timeout.stop()
            notice.show(answerteller.notKnownText)
        }
    }
    Connections {
        target: orgarchcontroller
        enabled: form.waiting
        function onEditEmpResult(result) {
            if (asked.take(result.requestid) === undefined)
                return
            timeout.stop()
            if (result.result === 0)
                form.close()
            else
                notice.show(form.failures[result.result] || form.failures[""])
        }
    }
}
