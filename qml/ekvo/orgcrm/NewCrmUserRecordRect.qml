import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The visit-record editor of the new-record window and of a record's edit mode: text,
// appointment, reminders, address and attachments. editMap() builds the map the register takes;
// checkSave() refuses what the service would not keep.
Item {
    id: editor

    readonly property int contentMax: 1000
    readonly property int attachmentMax: 5
    // Minutes before the appointment, in the order of the choices and of "warnlist".
    readonly property var warnMinutes: [5, 10, 30, 60, 1440, 4320]
    readonly property var warnNames: ["提前五分钟", "提前十分钟", "提前三十分钟", "提前一小时", "提前一天", "提前三天"]
    property var alert: null
    property alias content: contentArea.text
    property alias runtime: runtimeField.text
    property alias address: addressField.text
    // The attachment maps of this edit and the MD5 texts of those listed.
    property var enclosurelist: []
    property var md5list: []
    property bool enclosureChanged: false

    implicitHeight: form.implicitHeight

    function now() {
        return Qt.formatDateTime(new Date(), "yyyy-MM-dd hh:mm:ss")
    }

    function show(text) {
        if (alert)
            alert.show(text)
    }

    function warnBox(i) {
        return warnRepeater.itemAt(i)
    }

    function setWarns(minutes) {
        for (var i = 0; i < warnMinutes.length; ++i)
            warnBox(i).checked = minutes.indexOf(warnMinutes[i]) >= 0
    }

    function warnlist() {
        var list = []
        for (var i = 0; i < warnMinutes.length; ++i)
            list.push(warnBox(i).checked)
        return list
    }

    function anyWarn() {
        return warnlist().indexOf(true) >= 0
    }

    function reset() {
        content = ""
        runtime = now()
        address = ""
        setWarns([])
        enclosurelist = []
        md5list = []
        enclosureChanged = false
    }

    // A stored record: its text, appointment and address, the reminder minutes, the attachment
    // maps and their MD5 texts.
    function fill(record, warnMinutesList, attachments, md5s) {
        reset()
        content = record.msgcontent || ""
        runtime = record.runtime || now()
        address = record.address || ""
        setWarns(warnMinutesList.map(function(minutes) { return Number(minutes) }))
        enclosurelist = attachments.slice()
        md5list = md5s.slice()
    }

    // An appointment the date check cannot read (the empty mask aside) is refused and becomes now;
    // false then. Asked when the typing ends, never on each digit: typing over a readable time may
    // pass through one that is not ("2" over the "1" of 19:30 gives 29:30).
    function settleRuntime() {
        if (runtime.replace(/[^0-9]/g, "") === "" || core.verifyDate(runtime, "") !== 1)
            return true
        show("设置时间格式错误")
        runtime = now()
        return false
    }

    // The checks of a save (the register's): a chosen reminder already past is unticked, and its
    // text shown with any other refusal; false when the record may not be saved.
    function checkSave(crmuserid, isNew) {
        if (!settleRuntime())
            return false
        var checked = orgcrmrelatedcontroller.checkOrgCrmMsgSave(crmuserid, runtime, warnlist(), isNew)
        for (var i = 0; i < warnMinutes.length; ++i)
            warnBox(i).checked = checked.warnlist[i]
        if (checked.message === "")
            return true
        show(checked.message)
        return false
    }

    function editMap(crmuserid, packid, edittype, isNew) {
        var text = content.trim()
        if (text === "" && (isNew || anyWarn()))
            text = "[空记录]"
        var listed = enclosurelist.filter(function(entry) { return entry.editstatus !== 2 })
        return { "crmuserid": crmuserid, "edittype": edittype, "packid": packid, "msg": text,
                 "runtime": runtime, "address": address, "iswarn": anyWarn() ? 1 : 0, "warnlist": warnlist(),
                 "isenclosure": isNew ? (listed.length > 0 ? 1 : 0) : enclosureChanged,
                 "enclosurelist": enclosurelist }
    }

    function addFiles(urls) {
        if (md5list.length + urls.length > attachmentMax) {
            show("上传附件最多为5个")
            return
        }
        var added = orgcrmrelatedcontroller.addOrgCrmEnClosureInfoList(urls, md5list)
        if (added.length === 0)
            return
        enclosurelist = enclosurelist.concat(added)
        md5list = md5list.concat(added.map(function(entry) { return entry.enclosuremd5 }))
        enclosureChanged = true
    }

    function removeAttachment(index) {
        var entry = enclosurelist[index]
        var list = enclosurelist.slice()
        if (entry.editstatus === 0) {
            list.splice(index, 1)
        } else {
            var removed = Object.assign({}, entry)
            removed.editstatus = 2
            list[index] = removed
        }
        enclosurelist = list
        md5list = md5list.filter(function(md5) { return md5 !== entry.enclosuremd5 })
        enclosureChanged = true
    }

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: a warning of the controller: a picked file refused, told by the record editor
        // shown.
        function onUploadEnClosureSizeOffNormalUpper(fileName) {
            if (editor.visible)
                editor.show("文件 %1 大小超过30M".arg(fileName))
        }
    }

    Column {
        id: form
        width: parent.width
        spacing: 10

        Rectangle {
            width: parent.width
            height: 150
            border.color: "#cccccc"
            ScrollView {
                anchors.fill: parent
                anchors.margins: 1
                TextArea {
                    id: contentArea
                    objectName: "crmRecordContent"
                    placeholderText: "请输入内容"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    onTextChanged: if (length > editor.contentMax) remove(editor.contentMax, length)
                }
            }
        }
        Row {
            spacing: 6
            Label { width: 70; text: "预约时间："; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: runtimeField
                objectName: "crmRecordRunTime"
                width: 190
                selectByMouse: true
                inputMask: "0000-00-00 00:00:00;_"
                text: editor.now()
                // Enter, or the focus gone (also with blanks left, where no editingFinished comes).
                onEditingFinished: editor.settleRuntime()
                onActiveFocusChanged: if (!activeFocus) editor.settleRuntime()
            }
        }
        Row {
            spacing: 6
            Label { width: 70; text: "提  醒："; anchors.verticalCenter: parent.verticalCenter }
            Grid {
                columns: 3
                columnSpacing: 4
                Repeater {
                    id: warnRepeater
                    model: editor.warnNames
                    delegate: CheckBox {
                        objectName: "crmRecordWarn" + editor.warnMinutes[index]
                        text: modelData
                        onToggled: {
                            if (checked && core.verifyWarnDate(runtimeField.text, editor.warnMinutes[index])) {
                                checked = false
                                editor.show("提前提醒时间早于当前时间")
                            }
                        }
                    }
                }
            }
        }
        Row {
            spacing: 6
            Label { width: 70; text: "地  址："; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: addressField
                objectName: "crmRecordAddress"
                width: form.width - 76
                selectByMouse: true
            }
        }
        Row {
            spacing: 6
            Label { width: 70; text: "附  件："; anchors.verticalCenter: parent.verticalCenter }
            Button {
                objectName: "crmRecordAddAttachment"
                text: "上传附件"
                onClicked: fileDialog.choose()
            }
        }
        Repeater {
            objectName: "crmRecordAttachments"
            model: editor.enclosurelist
            delegate: Row {
                spacing: 8
                visible: modelData.editstatus !== 2
                height: visible ? implicitHeight : 0
                Image {
                    width: 24
                    height: 24
                    source: "qrc" + uitls.getPixmapIconPath(modelData.enclosuresuffix || "")
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    objectName: "crmRecordAttachmentName"
                    width: form.width - 150
                    text: uitls.shownFileName(modelData.enclosurename || "")
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    anchors.verticalCenter: parent.verticalCenter
                }
                Button {
                    objectName: "crmRecordRemoveAttachment" + index
                    text: "删除"
                    onClicked: editor.removeAttachment(index)
                }
            }
        }
    }

    UploadDialog {
        id: fileDialog
        onAccepted: editor.addFiles(fileUrls)
    }
}
