import QtQuick 2.15
import "views" as Views

// The schedule tab of the work panel's create frame.
CreateRecordView {
    objectName: "createScheduleView"
    controller: schedulecontroller
    send: function() {
        if (!editor.valid())
            return false
        if (editor.caption.trim() === "")
            editor.caption = editor.content.substring(0, editor.titleMax)
        return schedulecontroller.manageSchedules(editor.request(0, 0))
    }

    Views.NewScheduleView {
        id: editor
        anchors.fill: parent
        alert: parent.parent.alert
        Component.onCompleted: resetSchedule()
    }
}
