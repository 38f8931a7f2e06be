import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The detail pane of one plan: its fields and handling entries, the form to add an entry (for
// its executors on the open list), "重新启用" for a suspended plan, and for a creator who is also
// an executor "编辑" (the editor in place) and "删除". Hosts set the fields with showPlan(plan, tab)
// or by id.
Rectangle {
    id: pane

    property bool editing: false
    // Set by showPlan: no handling form nor editor before a stored plan is shown.
    property bool referable: false
    property bool iscreater: false
    property int currentIndex: 0
    property string caption: ""
    property string content: ""
    property string startdate: ""
    property string enddate: ""
    property var createekid: ({})
    property var srclist: []
    property var userlist: []
    property var refererlist: []
    property var referlist: []
    property int planid: 0
    property int plantype: 0
    property int editstatus: -1
    property int id: 0
    property string funccaption: functioncontroller.getFunctionName(1)
    property string strUserId: orgarchcontroller.getEmpByPhone(root.loginorgid, root.loginphone).userid || ""
    // The host's Alert and waiting overlay.
    property var alert: null
    property var mask: null
    // The answers this pane waits for ("change/<id>/<edit type>", "refer/<id>"): another pane
    // showing the same record takes none of them.
    readonly property var typeTexts: ["项目", "周计划", "月计划", "季度计划", "年计划", "其他"]
    // The creator changes or deletes a plan he may also handle (referable: his own open list,
    // the plan neither suspended nor cancelled, he among its executors once its details came).
    readonly property bool changeable: referable && iscreater

    signal newClicked()

    objectName: "myPlanView"
    color: "white"

    function showAlert(text) {
        if (alert)
            alert.show(text)
    }

    function showPlan(plan, tab) {
        editing = false
        caption = plan.caption || ""
        content = plan.content || ""
        createekid = plan.createekid || {}
        startdate = plan.startdate || ""
        enddate = plan.enddate || ""
        srclist = plan.srclist || []
        userlist = plan.userlist || []
        refererlist = plan.referlist || []
        referlist = []
        planid = Number(plan.planid) || 0
        plantype = Number(plan.plantype) || 0
        editstatus = plan.editstatus === undefined ? -1 : Number(plan.editstatus)
        iscreater = plancontroller.isCreator(plan)
        currentIndex = tab
        referable = tab === 0 && editstatus !== 2 && editstatus !== 3
        askDetails()
    }

    function showById(planid) {
        var plan = plancontroller.getOnePlanById(0, planid)
        if (plan.planid !== undefined)
            showPlan(plan, plan.finished)
    }

    function askDetails() {
        plancontroller.referDetails({ "orgid": root.loginorgid, "planid": pane.planid })
    }

    function sourceText() {
        var parts = []
        for (var i = 0; i < srclist.length; ++i)
            parts.push(srclist[i].srctype === "2" ? String(srclist[i].srcname)
                       : srclist[i].srctype === "0" ? "项目：" + srclist[i].srcname : "")
        return parts.join("，")
    }

    function names(records) {
        return (records || []).map(function(record) { return String(record.name || "") }).join("，")
    }

    function sendEntry(text, rate, status, diary) {
        asked.ask("refer/" + pane.planid)
        plancontroller.referPlan({ "orgid": root.loginorgid, "planid": pane.planid, "userid": pane.strUserId,
                                   "refer": text, "completionrate": rate, "isstatus": status, "isdiary": diary,
                                   "extra": "" })
    }

    function resume() {
        if (referForm.text === "")
            referForm.text = pane.funccaption + "重新启用"
        sendEntry(referForm.text, 0, 0, 0)
    }

    function startEditing() {
        editing = true
        editorLoader.item.fillPlan({ "caption": caption, "content": content, "startdate": startdate, "enddate": enddate,
                                 "plantype": plantype, "srclist": srclist, "userlist": userlist,
                                 "refererlist": refererlist })
    }

    function saveEdit() {
        var editor = editorLoader.item
        if (!editor.valid())
            return
        asked.ask(plancontroller.managePlans(editor.request(1, pane.planid)))
        showMask()
    }

    function showMask() {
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
        target: plancontroller
        // unpaired: details name their plan; the pane lists those of the plan shown, whoever asked.
        function onRecvDetails(answer) {
            if (Number(answer.planid) !== pane.planid)
                return
            pane.referlist = answer.referlist || []
            pane.referable = pane.currentIndex === 0
                    && plancontroller.getReferable(plancontroller.getOnePlanById(0, pane.planid), 0)
        }
        function onReferResult(answer) {
            if (asked.take("refer/" + Number(answer.planid)) === undefined)
                return
            if (Number(answer.result) !== 0) {
                pane.showAlert("添加办理情况失败")
                return
            }
            pane.showAlert("添加办理情况成功")
            referForm.clear()
            plancontroller.getPlans(root.loginorgid)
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
                    pane.referable = Number(plancontroller.getOnePlanById(0, pane.planid).editstatus) !== 1
                } else {
                    pane.showAlert(result === 2 ? pane.funccaption + "已过期，不允许修改" : "保存失败")
                }
            } else if (Number(answer.edittype) === 2) {
                pane.showAlert(result === 0 ? "删除成功" : "删除失败")
            }
        }
    }

    Row {
        id: tools
        anchors { right: parent.right; top: parent.top; margins: 8 }
        spacing: 6
        visible: !pane.editing
        Button {
            objectName: "planNewButton"
            height: 28
            text: "新建"
            onClicked: pane.newClicked()
        }
        Button {
            objectName: "planEditButton"
            height: 28
            text: "编辑"
            enabled: pane.changeable
            onClicked: pane.startEditing()
        }
        Button {
            objectName: "planDeleteButton"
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
                objectName: "planShownCaption"
                width: parent.width
                text: pane.caption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 18
                color: "#434341"
            }
            SplitLine { width: parent.width }
            Text {
                objectName: "planShownContent"
                width: parent.width
                text: pane.content
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: 16
            }
            Repeater {
                model: [ { "label": "起止时间：", "value": "%1 至 %2".arg(pane.startdate).arg(pane.enddate) },
                         { "label": "来源：", "value": pane.sourceText() },
                         { "label": "类型：", "value": pane.typeTexts[pane.plantype] || "" },
                         { "label": "创建人员：", "value": String(pane.createekid.name || "") },
                         { "label": "执行人员：", "value": pane.names(pane.userlist) } ]
                delegate: Text {
                    objectName: "planShownField" + index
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
                namePrefix: "planEntry"
            }
            Button {
                objectName: "planResumeButton"
                visible: pane.editstatus === 2 && (pane.referable || plancontroller.isResumable(
                             { "editstatus": pane.editstatus, "createekid": pane.createekid }))
                text: "重新启用"
                onClicked: pane.resume()
            }
            HandlingForm {
                id: referForm
                objectName: "planReferForm"
                visible: pane.referable
                width: parent.width
                iscreater: pane.iscreater
                cancelWithoutText: true
                namePrefix: "planRefer"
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
        sourceComponent: NewPlanView { alert: pane.alert }
    }
    Row {
        id: editButtons
        visible: pane.editing
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: "planEditSave"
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
        objectName: "planDeleteDialog"
        detailedText: "确定要删除此" + pane.funccaption + "？"
        onAccepted: {
            hide()
            asked.ask(plancontroller.managePlans({ "orgid": root.loginorgid, "edittype": 2, "planid": pane.planid }))
        }
    }
}
