import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views"

// The item window of the work board and the alert views: showViewByType(type, id) shows one
// plan ("plan"), schedule ("schedule") or calendar entry ("calendar") by its id, titled with the
// feature's name; nothing is filled when the record is not listed.
FramelessWindow {
    id: frame

    objectName: "viewFrame"
    width: 700
    height: 600
    minimumWidth: 430
    minimumHeight: 300
    btnSetting: false
    btnMax: false

    onBtnMinClicked: frame.showMinimized()
    onBtnCloseClicked: frame.destroy()

    function showViewByType(type, id) {
        if (type === "schedule") {
            frame.title = functioncontroller.getFunctionName(2)
            body.setSource("views/MyScheduleView.qml", { "alert": frameAlert, "mask": frameMask })
            var schedule = schedulecontroller.getScheduleById(0, Number(id))
            if (schedule.msgid !== undefined)
                body.item.showSchedule(schedule, 0)
        } else if (type === "plan") {
            frame.title = functioncontroller.getFunctionName(1)
            body.setSource("views/MyPlanView.qml", { "alert": frameAlert, "mask": frameMask })
            var plan = plancontroller.getOnePlanById(0, Number(id))
            if (plan.planid !== undefined)
                body.item.showPlan(plan, plan.finished)
        } else if (type === "calendar") {
            frame.title = "日程Todo"
            body.setSource("views/MyCalendarView.qml")
            var entry = calendarcontroller.getOneCalendarById(0, id)
            if (entry.msgid !== undefined)
                body.item.showCalendar(entry)
        }
    }

    Loader {
        id: body
        anchors.fill: parent
    }
    MaskLayerView {
        id: frameMask
        alert: frameAlert
    }
    Alert { id: frameAlert }
}
