import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "../components"

// The administrator's department form: a new department (under the department it was asked for,
// or at the top) or an existing one edited. It is sent, and closes once the service agrees.
FramelessWindow {
    id: form
    objectName: "deptEditView"

    property string orgid: ""
    // Empty for a new department.
    property string deptno: ""
    property string deptname: ""
    property string order: ""
    property string parentno: ""
    readonly property bool waiting: asked.waiting
    readonly property bool adding: deptno === ""
    readonly property string refusal: adding ? "该部门编号已存在！" : "编辑失败"
    readonly property var departments: [ { "deptno": "", "name": "（无上级部门）" } ].concat(
                                           orgarchcontroller.getAllDeptFromLocal(orgid))

    title: adding ? "新增部门" : "编辑部门"
    width: 380
    // From the content: every row and the buttons show, whichever rows the form has.
    height: 37 + content.implicitHeight + 40
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: form.destroy()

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
        var name = nameField.text.trim()
        var number = adding ? numberField.text.trim() : deptno
        if (name === "") {
            notice.show("请输入部门名称")
            return
        }
        if (number === "") {
            notice.show("请输入部门编号")
            return
        }
        if (name !== deptname && orgarchcontroller.findDeptByName(name)) {
            notice.show("该部门名称已存在！")
            return
        }
        var parent = String(departments[parentBox.currentIndex].deptno)
        if (!adding && parent === deptno) {
            notice.show("上级部门不能是它自己")
            return
        }
        timeout.restart()
        asked.ask(orgarchcontroller.editDept({ "orgid": orgid, "edittype": adding ? 0 : 1, "parentno": parent,
                                               "deptno": number, "name": name, "extra": orderField.text.trim() }))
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
            rowSpacing: 12
            columnSpacing: 10
            Label { text: "部门名称"; color: "#333333" }
            TextField {
                id: nameField
                objectName: "deptNameField"
                Layout.fillWidth: true
                selectByMouse: true
                text: form.deptname
            }
            Label { text: "部门编号"; color: "#333333" }
            TextField {
                id: numberField
                objectName: "deptNumberField"
                Layout.fillWidth: true
                selectByMouse: true
                enabled: form.adding
                text: form.deptno
            }
            Label { text: "上级部门"; color: "#333333" }
            ComboBox {
                id: parentBox
                objectName: "deptParentBox"
                Layout.fillWidth: true
                model: form.departments
                textRole: "name"
                currentIndex: form.indexOfDept(form.parentno)
            }
            Label { text: "排序号"; color: "#333333" }
            TextField {
                id: orderField
                objectName: "deptOrderField"
                Layout.fillWidth: true
                selectByMouse: true
                validator: IntValidator { bottom: 0 }
                text: form.order
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "deptOkButton"
                text: "确定"
                enabled: !form.waiting
                onClicked: form.submit()
            }
            Button {
                objectName: "deptCancelButton"
                text: "取消"
                onClicked: form.close()
            }
        }
    }

    NoticeBox { id: notice }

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
        handOverTexts: ({ "": form.refusal })
        onNotKnown: {
            timeout.stop()
            notice.show(answerteller.notKnownText)
        }
    }
    Connections {
        target: orgarchcontroller
        enabled: form.waiting
        function onEditDeptResult(result) {
            if (asked.take(result.requestid) === undefined)
                return
            timeout.stop()
            if (result.result === 0)
                form.close()
            else
                notice.show(form.refusal)
        }
    }
}
