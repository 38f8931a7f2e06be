import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The detail pane of one schedule: its fields and handling entries, the form to add an entry
// while it is open, "重新启用" when suspended, and for the creator "编辑" and "删除". Hosts set
// the fields with showSchedule(schedule, tab) or by id.
Rectangle {
    id: pane

    property bool editing: false
    // Set by showSchedule: no handling form nor editor before a stored schedule is shown.
    property bool referable: false
    property bool iscreater: false
    property int currentIndex: 0
    property string caption: ""
    property string content: ""
    property string startdate: ""
    property string enddate: ""
    property int important: 0
    property bool warn1: false
    property bool warn2: false
    property bool warn3: false
    property var createekid: ({})
    property var srclist: []
    property var userlist: []
    property var referlist: []
    property int msgid: 0
    property int editstatus: -1
    property int id: 0
    property string funccaption: functioncontroller.getFunctionName(2)
    property string strUserId: orgarchcontroller.getEmpByPhone(root.loginorgid, root.loginphone).userid || ""
    // The host's Alert and waiting overlay.
    property var alert: null
    property var mask: null
    // The answers this pane waits for ("change/<id>/<edit type>", "refer/<id>"): another pane
    // showing the same record takes none of them.
    // Only the creator changes or deletes, and only a schedule still handled (not overdue,
    // suspended or cancelled once its handling entries came).
    readonly property bool changeable: referable && iscreater && currentIndex === 0

    signal newClicked()

    objectName: "myScheduleView"
    color: "white"

    function showAlert(text) {
        if (alert)
            alert.show(text)
    }

    function showSchedule(schedule, tab) {
        editing = false
        caption = schedule.caption || ""
        content = schedule.content || ""
        createekid = schedule.createekid || {}
        startdate = schedule.startdate || ""
        enddate = schedule.enddate || ""
        srclist = schedule.srclist || []
        userlist = schedule.userlist || []
        referlist = []
        msgid = Number(schedule.msgid) || 0
        editstatus = schedule.editstatus === undefined ? -1 : Number(schedule.editstatus)
        important = Number(schedule.important) || 0
        warn1 = Boolean(Number(schedule.warn1))
        warn2 = Boolean(Number(schedule.warn2))
        warn3 = Boolean(Number(schedule.warn3))
        iscreater = schedulecontroller.isCreator(schedule)
        currentIndex = tab
        referable = tab === 0 ? editstatus !== 2 && editstatus !== 3 : editstatus === 0 || editstatus === 5
        askDetails()
    }

    function showById(msgid) {
        for (var tab = 0; tab < 2; ++tab) {
            var schedule = schedulecontroller.getOneSchedule(tab, msgid)
            if (schedule.msgid !== undefined) {
                showSchedule(schedule, tab)
                return
            }
        }
    }

    function askDetails() {
        schedulecontroller.referDetails({ "orgid": root.loginorgid, "msgid": pane.msgid })
    }

    function sourceText() {
        var parts = []
        for (var i = 0; i < srclist.length; ++i)
            parts.push(srclist[i].srctype === "2" ? String(srclist[i].srcname)
                       : srclist[i].srctype === "0" ? "项目：" + srclist[i].srcname : "")
        return parts.join("，")
    }

    function sendEntry(text, rate, status, diary) {
        asked.ask("refer/" + pane.msgid)
        schedulecontroller.referSchedule({ "orgid": root.loginorgid, "msgid": pane.msgid, "userid": pane.strUserId,
                                           "refer": text, "completionrate": rate, "isstatus": status,
                                           "isdiary": diary, "extra": "" })
    }

    function resume() {
        if (referForm.text === "")
            referForm.text = pane.funccaption + "重新启用"
        sendEntry(referForm.text, 0, 0, 0)
    }

    function startEditing() {
        editing = true
        editorLoader.item.fillSchedule({ "caption": caption, "content": content, "startdate": startdate,
                                         "enddate": enddate, "srclist": srclist, "userlist": userlist,
                                         "important": important, "warn1": warn1, "warn2": warn2, "warn3": warn3 })
    }

    function saveEdit() {
        var editor = editorLoader.item
        if (!editor.valid())
            return
        asked.ask(schedulecontroller.manageSchedules(editor.request(1, pane.msgid)))
        if (mask) {
            mask.infotext = "请稍等"
            mask.visible = true
        }
    }

    PendingAnswers {
        id: asked
        onNotKnown: {
            if (pane.mask)
                pane.mask.visible = false
            pane.showAlert(answerteller.notKnownText)
        }
    }

    Connections {
        target: schedulecontroller
        // unpaired: details name their schedule; the pane lists those of the one shown, whoever asked.
        function onRecvDetails(answer) {
            if (Number(answer.msgid) !== pane.msgid)
                return
            pane.referlist = answer.referlist || []
            var shown = schedulecontroller.getScheduleById(0, pane.msgid)
            pane.referable = shown.editstatus !== undefined && Number(shown.editstatus) === 0
        }
        function onReferResult(answer) {
            if (asked.take("refer/" + Number(answer.msgid)) === undefined)
                return
            if (Number(answer.result) !== 0) {
                pane.showAlert("添加办理情况失败")
                return
            }
            pane.showAlert("添加办理情况成功")
            referForm.clear()
            schedulecontroller.getSchedules(root.loginorgid)
            pane.askDetails()
        }
        function onManageResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            if (pane.mask)
                pane.mask.visible = false
            var result = Number(answer.result)
            if (Number(answer.edittype) === 1) {
                if (result === 0) {
                    pane.showAlert("保存成功")
                    pane.editing = false
                } else {
                    pane.showAlert(result === 2 ? pane.funccaption + "已过期，不允许修改" : "保存失败")
                }
            } else if (Number(answer.edittype) === 2) {
                pane.showAlert(result === 0 ? "删除成功" : "删除失败")
                if (result === 0)
                    pane.editing = false
            }
        }
    }

    Row {
        id: tools
        anchors { right: parent.right; top: parent.top; margins: 8 }
        spacing: 6
        visible: !pane.editing
        Button {
            objectName: "scheduleNewButton"
            height: 28
            text: "新建"
            onClicked: pane.newClicked()
        }
        Button {
            objectName: "scheduleEditButton"
            height: 28
            text: "编辑"
            enabled: pane.changeable
            onClicked: pane.startEditing()
        }
        Button {
            objectName: "scheduleDeleteButton"
            height: 28
            text: "删除"
            enabled: pane.changeable
            onClicked: deleteDialog.show()
        }
    }

    Flickable {
        id: reading
        visible: !pane.editing
        anchors { left: parent.left; right: parent.right; top: tools.bottom; bottom: parent.bottom; margins: 16 }
        contentHeight: details.height
        clip: true
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: details
            width: reading.width - 10
            spacing: 8
            Text {
                objectName: "scheduleShownCaption"
                width: parent.width
                text: pane.caption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 18
                color: "#434341"
            }
            SplitLine { width: parent.width }
            Text {
                objectName: "scheduleShownContent"
                width: parent.width
                text: pane.content
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: 16
            }
            Repeater {
                model: [ { "label": "起止时间：", "value": "%1 至 %2".arg(pane.startdate).arg(pane.enddate) },
                         { "label": "来源：", "value": pane.sourceText() },
                         { "label": "执行人员：", "value": pane.userlist.map(function(record) {
                             return String(record.name || "") }).join("，") } ]
                delegate: Text {
                    width: details.width
                    text: modelData.label + modelData.value
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 13
                    color: "#666666"
                }
            }
            HandlingEntries {
                width: parent.width
                list: pane.referlist
                namePrefix: "scheduleEntry"
            }
            Button {
                objectName: "scheduleResumeButton"
                visible: pane.editstatus === 2
                text: "重新启用"
                onClicked: pane.resume()
            }
            HandlingForm {
                id: referForm
                objectName: "scheduleReferForm"
                visible: pane.referable
                width: parent.width
                iscreater: pane.iscreater
                namePrefix: "scheduleRefer"
                alert: pane.alert
                onSubmitted: pane.sendEntry(text, rate, status, diary)
            }
        }
    }

    Loader {
        id: editorLoader
        active: pane.referable
        visible: pane.editing
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: editButtons.top; margins: 16 }
        sourceComponent: NewScheduleView { alert: pane.alert }
    }
    Row {
        id: editButtons
        visible: pane.editing
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: "scheduleEditSave"
            text: "保存(S)"
            onClicked: pane.saveEdit()
        }
        Button {
            text: "取消(C)"
            onClicked: pane.editing = false
        }
    }
    Shortcut {
        sequence: "Alt+S"
        enabled: pane.editing && pane.visible
        onActivated: pane.saveEdit()
    }
    Shortcut {
        sequence: "Alt+C"
        enabled: pane.editing && pane.visible
        onActivated: pane.editing = false
    }
    CustomMessageDialog {
        id: deleteDialog
        objectName: "scheduleDeleteDialog"
        detailedText: "确定要删除此" + pane.caption + "？"
        onAccepted: {
            hide()
            asked.ask(schedulecontroller.manageSchedules({ "orgid": root.loginorgid, "edittype": 2, "msgid": pane.msgid }))
        }
    }
}
