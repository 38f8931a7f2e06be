import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views" as Views

// The new-plan window: the editor and "保存(S)"; closes once the service has taken the plan.
FramelessWindow {
    id: window

    property string funccaption: functioncontroller.getFunctionName(1)
    property var resultAlert: null
    // This window's creation is unanswered: the answers to other windows' creations are theirs.
    property bool awaiting: false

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
        window.awaiting = true
        plancontroller.managePlans(editor.request(0, 0))
        mask.infotext = "请稍等"
        mask.visible = true
    }

    Connections {
        target: plancontroller
        function onManageResult(answer) {
            if (Number(answer.edittype) !== 0 || !window.awaiting)
                return
            window.awaiting = false
            mask.visible = false
            if (Number(answer.result) !== 0)
                return
            if (window.resultAlert)
                window.resultAlert.show("新建计划成功")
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
    MaskLayerView {
        id: mask
        alert: alert
        onTimedOut: window.awaiting = false
    }
    Alert { id: alert }
}
