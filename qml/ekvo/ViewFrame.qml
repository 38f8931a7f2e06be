import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views"

// The item window of the work board, the calendar and the alert views: showViewByType(type, id)
// shows one plan ("plan"), schedule ("schedule"), calendar entry ("calendar"), note ("note") or
// own diary ("diary") by its id, titled with the feature's name; nothing is filled when the record
// is not listed. A plan or schedule is looked up in the list the caller names (tab 0 open, 1
// finished, as a calendar day knows it), else in every list. A calendar entry can be edited,
// marked done or not done, and deleted here.
FramelessWindow {
    id: frame

    property string orgid: ""
    property string ownEkid: ""
    property string shownType: ""
    property string shownId: ""
    property var calendarEditor: null

    objectName: "viewFrame"
    width: 700
    height: 600
    minimumWidth: 430
    minimumHeight: 300
    btnSetting: false
    btnMax: false

    onBtnMinClicked: frame.showMinimized()
    onBtnCloseClicked: frame.destroy()

    function showViewByType(type, id, tab) {
        var known = tab === 0 || tab === 1
        if (type === "schedule") {
            frame.title = functioncontroller.getFunctionName(2)
            body.setSource("views/MyScheduleView.qml", { "alert": frameAlert, "mask": frameMask })
            var schedule = known ? schedulecontroller.getOneSchedule(tab, Number(id))
                                 : schedulecontroller.getScheduleById(0, Number(id))
            if (schedule.msgid !== undefined)
                body.item.showSchedule(schedule, known ? tab : 0)
        } else if (type === "plan") {
            frame.title = functioncontroller.getFunctionName(1)
            body.setSource("views/MyPlanView.qml", { "alert": frameAlert, "mask": frameMask })
            var plan = known ? plancontroller.getOnePlan(tab, Number(id)) : plancontroller.getOnePlanById(0, Number(id))
            if (plan.planid !== undefined)
                body.item.showPlan(plan, known ? tab : plan.finished)
        } else if (type === "calendar") {
            frame.title = "日程Todo"
            if (shownType !== "calendar")
                body.setSource("views/MyCalendarView.qml", { "ownEkid": frame.ownEkid })
            var entry = calendarcontroller.getOneCalendarById(0, id)
            if (entry.msgid !== undefined)
                body.item.showCalendar(entry)
        } else if (type === "note") {
            frame.title = functioncontroller.getFunctionName(4)
            var note = notecontroller.getOneNote(Number(id))
            body.setSource("EditNoteView.qml")
            if (note.msgid !== undefined) {
                body.item.caption = note.caption
                body.item.content = note.content
                body.item.origContent = note.content
                body.item.msgid = note.msgid
            }
        } else if (type === "diary") {
            frame.title = functioncontroller.getFunctionName(3)
            body.setSource("views/DiaryDetail.qml", { "orgid": frame.orgid, "ownEkid": frame.ownEkid, "alert": frameAlert })
            var diary = diarycontroller.getOneDiary(String(id))
            if (diary.dailylogid !== undefined) {
                diary.own = true
                diary.phone = ""
                body.item.show(diary)
            }
        }
        shownType = type
        shownId = String(id)
    }

    function editCalendar() {
        if (!calendarEditor) {
            // It lives on its own: closing the item window leaves what is being written.
            calendarEditor = root.createOnItsOwn("NewCalendarView.qml", { "orgid": frame.orgid })
            if (!calendarEditor)
                return
        }
        calendarEditor.edit(body.item.entry)
        calendarEditor.show()
        calendarEditor.raise()
    }

    PendingAnswers {
        id: asked
        onNotKnown: frameAlert.show(answerteller.notKnownText)
    }

    Connections {
        target: shownType === "calendar" ? body.item : null
        ignoreUnknownSignals: true
        function onEditClicked() { frame.editCalendar() }
        function onDoneClicked() {
            var entry = body.item.entry
            asked.ask(calendarcontroller.updateStatus(Number(entry.editstatus) === 1 ? 1 : 0, String(entry.msgid)))
        }
        function onDeleteClicked() {
            asked.ask(calendarcontroller.manageCalendars({ "orgid": frame.orgid, "edittype": 2,
                                                         "msgid": String(body.item.entry.msgid) }), "delete")
        }
    }
    // The shown plan or schedule follows its changes: every reload of its list shows it again,
    // unless it is being edited here (its edit stays until saved or cancelled).
    function showAgain() {
        if (body.item && !body.item.editing)
            body.item.showById(Number(frame.shownId))
    }
    Connections {
        target: shownType === "plan" ? plancontroller : null
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnPlans() { frame.showAgain() }
    }
    Connections {
        target: shownType === "schedule" ? schedulecontroller : null
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnSches() { frame.showAgain() }
    }
    Connections {
        target: shownType === "calendar" ? calendarcontroller : null
        ignoreUnknownSignals: true
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnCals() { frame.showViewByType("calendar", frame.shownId) }
        function onManageResult(answer) {
            var kind = asked.take(answer.requestid)
            if (kind === undefined)
                return
            if (Number(answer.result) !== 0)
                frameAlert.show(kind === "delete" ? "删除失败" : "操作失败")
            else if (Number(answer.edittype) === 2)
                frame.destroy()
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
