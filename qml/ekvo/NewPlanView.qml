import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views" as Views

// The new-plan window: the editor and "保存(S)"; closes once the service has taken the plan.
FramelessWindow {
    id: window

    property string funccaption: functioncontroller.getFunctionName(1)
    property var resultAlert: null

    signal closed()

    objectName: "newPlanView"
    title: "新建" + funccaption
    width: 560
    height: 600
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnSetting: false

    onBtnMinClicked: window.showMinimized()
    onBtnCloseClicked: finish()

    function finish() {
        window.closed()
        window.destroy()
    }

    function save() {
        if (!editor.valid())
            return
        if (editor.caption.length === 0)
            editor.caption = editor.content.substring(0, editor.titleMax)
        asked.ask(plancontroller.managePlans(editor.request(0, 0)))
        mask.infotext = "请稍等"
        mask.visible = true
    }

    Connections {
        target: plancontroller
        function onManageResult(answer) {
            // Other windows' creations are theirs.
            if (asked.take(answer.requestid) === undefined)
                return
            mask.visible = false
            if (Number(answer.result) !== 0)
                return
            asked.tell(window.resultAlert, "新建计划成功")
            window.finish()
        }
    }

    Views.NewPlanView {
        id: editor
        alert: alert
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: saveButton.top; margins: 16 }
        objectName: "planEditor"
        Component.onCompleted: resetPlan()
    }
    Button {
        id: saveButton
        objectName: "newPlanSaveButton"
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        text: "保存(S)"
        onClicked: window.save()
    }
    Shortcut {
        sequence: "Alt+S"
        onActivated: window.save()
    }
    PendingAnswers {
        id: asked
        handOverTexts: ({ "0": "新建计划成功" })
        onNotKnown: {
            mask.visible = false
            alert.show(answerteller.notKnownText)
        }
    }
    MaskLayerView {
        id: mask
        alert: alert
        onTimedOut: asked.giveUp(plancontroller)
    }
    Alert { id: alert }
}
