import QtQuick 2.15
import "views" as Views

// The plan tab of the work panel's create frame.
CreateRecordView {
    objectName: "createPlanView"
    controller: plancontroller
    successText: "新建计划成功"
    send: function() {
        if (!editor.valid())
            return false
        if (editor.caption.length === 0)
            editor.caption = editor.content.substring(0, editor.titleMax)
        return plancontroller.managePlans(editor.request(0, 0))
    }

    Views.NewPlanView {
        id: editor
        anchors.fill: parent
        alert: parent.parent.alert
        Component.onCompleted: resetPlan()
    }
}
