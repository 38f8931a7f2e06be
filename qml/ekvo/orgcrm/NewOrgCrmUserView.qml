import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The customer editor: a new customer (openNew) or an edit of a stored one (openEdit). Labels and
// shares are chosen in their pickers; "保存(S)" sends the change through the register and hides
// the window.
FramelessWindow {
    id: editor

    property bool isNew: true
    property string userid: ""
    property int usertype: 1
    property string creator: ""
    property var labelnolist: []
    property var shareekidlist: []
    property bool editlabel: false
    property bool editshareuser: false

    objectName: "newOrgCrmUserView"
    title: isNew ? "新建客户" : "编辑客户"
    width: 460
    height: 620
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnSetting: false

    onBtnMinClicked: editor.showMinimized()
    onBtnCloseClicked: editor.hide()

    function clearFields() {
        for (var i = 0; i < fields.count; ++i)
            fields.itemAt(i).text = ""
        labelField.text = ""
        shareField.text = ""
    }

    function openNew() {
        isNew = true
        userid = ""
        usertype = 1
        creator = String(root.loginekid !== undefined ? root.loginekid : "")
        labelnolist = []
        shareekidlist = []
        editlabel = false
        editshareuser = false
        clearFields()
        show()
        raise()
    }

    function openEdit(crmuserid) {
        var card = orgcrmrelatedcontroller.getOrgCrmUserInfoByUserId(crmuserid)
        isNew = false
        userid = crmuserid
        usertype = card.usertype !== undefined && card.usertype !== null && card.usertype !== "" ? card.usertype : 1
        creator = String(card.createekid || "")
        labelnolist = card.selectedlabelnolist || []
        shareekidlist = card.selectedshareekidlist || []
        editlabel = false
        editshareuser = false
        var values = orgcrmrelatedcontroller.getOrgCrmUserFieldValues(crmuserid)
        for (var i = 0; i < fields.count; ++i)
            fields.itemAt(i).text = values[fields.itemAt(i).key] || ""
        labelField.text = card.crmuserlabel || ""
        shareField.text = card.crmshareuser || ""
        // The service's labels and shares of the customer fill what is not stored here yet.
        orgcrmrelatedcontroller.getOrgCrmUserLabelInfo(crmuserid)
        orgcrmrelatedcontroller.getOrgShareCrmUserInfo(crmuserid)
        show()
        raise()
    }

    function save() {
        var values = {}
        for (var i = 0; i < fields.count; ++i)
            values[fields.itemAt(i).key] = fields.itemAt(i).text
        var problem = orgcrmrelatedcontroller.checkOrgCrmUserFields(values)
        if (problem !== "") {
            alert.show(problem)
            return
        }
        var change = { "edittype": isNew ? 0 : 1,
                       "userid": isNew ? orgcrmrelatedcontroller.createNewPickId() : userid,
                       "usertype": usertype, "gender": "",
                       "editlabel": editlabel, "editshareuser": editshareuser }
        for (var key in values)
            change[key] = values[key]
        if (editlabel)
            change.crmlabellist = labelnolist
        if (editshareuser)
            change.crmshareuserlist = shareekidlist
        orgcrmrelatedcontroller.editOrgCrmUserInfo(change)
        editor.hide()
    }

    function openLabels() {
        var picker = Qt.createComponent("OrgCrmUserTagView.qml").createObject(editor, { "chosen": labelnolist.slice() })
        picker.saved.connect(function(numbers) {
            labelnolist = numbers
            editlabel = true
            labelField.text = orgcrmrelatedcontroller.getOrgCrmUserSelectedLabelNameList(numbers)
        })
        picker.show()
    }

    function openShares() {
        sharePicker.openWith(shareekidlist, creator)
    }

    Column {
        id: form
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20; topMargin: 16 }
        spacing: 6

        Repeater {
            id: fields
            model: orgcrmrelatedcontroller.getOrgCrmUserFields()
            delegate: Row {
                property alias text: input.text
                readonly property string key: modelData.key
                spacing: 8
                Label {
                    width: 60
                    text: modelData.label
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextField {
                    id: input
                    objectName: "crmField_" + modelData.key
                    width: form.width - 68
                    height: 32
                    placeholderText: modelData.hint
                    maximumLength: modelData.most
                    selectByMouse: true
                    validator: modelData.rule.length > 0 ? regex.createObject(input, { "pattern": modelData.rule }) : null
                }
            }
        }
        Row {
            spacing: 8
            Label { width: 60; text: "标签"; anchors.verticalCenter: parent.verticalCenter }
            Label {
                id: labelField
                objectName: "crmLabelNames"
                width: form.width - 156
                textFormat: Text.PlainText
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            Button { objectName: "crmChooseLabels"; width: 72; text: "选择"; onClicked: editor.openLabels() }
        }
        Row {
            spacing: 8
            Label { width: 60; text: "共享"; anchors.verticalCenter: parent.verticalCenter }
            Label {
                id: shareField
                objectName: "crmShareNames"
                width: form.width - 156
                textFormat: Text.PlainText
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            Button { objectName: "crmChooseShares"; width: 72; text: "选择"; onClicked: editor.openShares() }
        }
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button { objectName: "crmEditorSave"; text: "保存(S)"; onClicked: editor.save() }
        Button { objectName: "crmEditorCancel"; text: "取消"; onClicked: editor.hide() }
    }
    Shortcut { sequence: "Alt+S"; onActivated: editor.save() }
    Shortcut { sequence: "Alt+C"; onActivated: editor.hide() }

    Component {
        id: regex
        RegExpValidator {
            property string pattern
            regExp: new RegExp("^(" + pattern + ")$")
        }
    }
    OrgCrmShareUserView {
        id: sharePicker
        onSaved: {
            editor.shareekidlist = ekids
            editor.editshareuser = true
            shareField.text = orgcrmrelatedcontroller.getOrgCrmShareUserNameList(ekids)
        }
    }
    Alert { id: alert }

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: its customer's labels and shares read again, wherever asked.
        function onRecvOrgCrmUserLabelInfo(variant) {
            if (editor.isNew || editor.editlabel || variant.crmuserid !== editor.userid)
                return
            editor.labelnolist = variant.labelnolist || []
            labelField.text = variant.labelnamelist || ""
        }
        // unpaired: its customer's labels and shares read again, wherever asked.
        function onRecvOrgCrmShareUserInfo(variant) {
            if (editor.isNew || editor.editshareuser || variant.crmuserid !== editor.userid)
                return
            editor.shareekidlist = variant.shareekidlist || []
            shareField.text = variant.shareusernamelist || ""
        }
    }
}
