import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// The label picker: the organisation's label catalogue with a tick at every chosen label; new
// labels are added and labels deleted through the register. "保存(S)" hands the chosen numbers on.
FramelessWindow {
    id: picker

    property var chosen: []
    property var labels: []
    property bool adding: false

    signal saved(var numbers)

    objectName: "orgCrmUserTagView"
    title: "客户标签"
    width: 360
    height: 420
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnMin: false
    btnSetting: false
    modality: Qt.ApplicationModal

    onBtnCloseClicked: picker.destroy()

    function reload() {
        labels = orgcrmrelatedcontroller.getOrgCrmLabelList()
    }

    function toggle(labelno, on) {
        var next = chosen.filter(function(number) { return number !== labelno })
        if (on)
            next.push(labelno)
        chosen = next
    }

    function addLabel(name) {
        var trimmed = name.trim()
        if (trimmed.length === 0)
            return
        for (var i = 0; i < labels.length; ++i) {
            if (labels[i].labelname === trimmed) {
                alert.show("已存在相同名称的标签")
                return
            }
        }
        picker.editLabel({ "lableno": "", "lablename": trimmed, "ordered": 0,
                                                      "iedittype": 0 })
        newName.text = ""
        adding = false
    }

    function save() {
        saved(chosen)
        destroy()
    }

    Component.onCompleted: {
        reload()
        orgcrmrelatedcontroller.getOrgCrmLabelInfo()
    }

    // Label changes answer in the order sent, naming none.
    property int labelEdits: 0
    function editLabel(edit) {
        asked.ask(++labelEdits)
        orgcrmrelatedcontroller.editOrgCrmLabelInfo(edit)
    }

    PendingAnswers { id: asked }
    Connections {
        target: orgcrmrelatedcontroller
        function onRecvOrgCrmLabelResult(variant) {
            var texts = { 0: "新建成功", 1: "修改成功", 2: "删除成功", 3: "操作失败" }
            if (asked.takeFirst() !== undefined && variant.result !== undefined && texts[variant.result] !== undefined)
                alert.show(texts[variant.result])
            picker.reload()
        }
    }

    ListView {
        id: list
        objectName: "crmLabelList"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: addRow.top; margins: 16 }
        clip: true
        spacing: 4
        model: picker.labels
        delegate: Row {
            spacing: 8
            CheckBox {
                objectName: "crmLabel_" + modelData.labelname
                checked: picker.chosen.indexOf(modelData.labelno) >= 0
                onToggled: picker.toggle(modelData.labelno, checked)
            }
            Label {
                width: list.width - 140
                text: modelData.labelname
                textFormat: Text.PlainText
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            Button {
                objectName: "crmLabelDelete_" + modelData.labelname
                width: 56
                text: "删除"
                flat: true
                onClicked: picker.editLabel({ "lableno": modelData.labelno, "iedittype": 2 })
            }
        }
    }
    // " + 添加标签" above the row of the new label, which takes the window's width.
    Column {
        id: addRow
        anchors { left: parent.left; right: parent.right; bottom: buttons.top; margins: 16 }
        spacing: 4
        Button {
            objectName: "crmAddLabel"
            text: " + 添加标签"
            flat: true
            onClicked: {
                if (picker.adding)
                    alert.show("仍有新建标签未保存")
                else
                    picker.adding = true
            }
        }
        RowLayout {
            width: parent.width
            visible: picker.adding
            spacing: 8
            TextField {
                id: newName
                objectName: "crmNewLabelName"
                Layout.fillWidth: true
                maximumLength: 20
                placeholderText: "标签名称"
                onAccepted: picker.addLabel(text)
            }
            Button {
                id: confirmButton
                objectName: "crmNewLabelConfirm"
                text: "确定"
                onClicked: picker.addLabel(newName.text)
            }
            Button {
                id: cancelButton
                objectName: "crmNewLabelCancel"
                text: "取消"
                onClicked: {
                    newName.text = ""
                    picker.adding = false
                }
            }
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: "crmLabelsSave"
            text: "保存(S)"
            onClicked: picker.save()
        }
        Button { objectName: "crmLabelsCancel"; text: "取消"; onClicked: picker.destroy() }
    }
    Shortcut { sequence: "Alt+S"; onActivated: picker.save() }
    Alert { id: alert }
}
