import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "views"
import "components/placement.js" as Placement

// The calendar: a month or a week of days, each with its calendar entries ("日程Todo"), the own
// plans and schedules that run on it, notes and own diaries, and on the right the chosen day's
// items; a click on one opens it in the item window. "新建日程" writes a calendar entry for the
// chosen day. The data is asked of the server when the window opens, and the days follow every
// change.
FramelessWindow {
    id: farm

    property string orgid: ""
    property string ownEkid: ""
    // The chosen day; the month or week shown is the one around it.
    property date chosen: new Date()
    property bool weekMode: false
    // Raised whenever the calendar, the notes or the diaries changed: the days read again.
    property int revision: 0
    property var itemWindow: null
    property var newEntryWindow: null
    readonly property string chosenDay: dayText(chosen)

    objectName: "workCalendarFarm"
    title: "日历"
    width: 1000
    height: 680
    minimumWidth: 760
    minimumHeight: 520
    btnSetting: false

    onBtnMinClicked: farm.showMinimized()
    onBtnMaxClicked: farm.visibility === Window.Maximized ? farm.showNormal() : farm.showMaximized()
    onBtnCloseClicked: farm.destroy()

    function dayText(date) {
        return Qt.formatDate(date, "yyyyMMdd")
    }

    // The items of a controller's day look-up in the open list (0) and the finished one (1):
    // [{caption, id, tab, done}], the id taken from the key idKey.
    function bothLists(controller, lookUp, day, idKey) {
        var items = []
        for (var list = 0; list < 2; ++list) {
            var found = controller[lookUp](list, day).datelist || []
            for (var i = 0; i < found.length; ++i)
                items.push({ "caption": found[i].caption, "id": String(found[i][idKey]), "tab": list, "done": list === 1 })
        }
        return items
    }

    // What a day holds: {"calendars", "plans", "schedules": [{caption, id, tab, done}],
    // "notes": [...], "diaries": [...]}.
    function dayItems(day) {
        return { "calendars": bothLists(calendarcontroller, "getDayCalendars", day, "msgid"),
                 "plans": bothLists(plancontroller, "getDayPlans", day, "planid"),
                 "schedules": bothLists(schedulecontroller, "getDaySchedules", day, "msgid"),
                 "notes": notecontroller.getDayNotes(day).datelist || [],
                 "diaries": diarycontroller.getDayDiarys(day).datelist || [] }
    }

    function shift(days) {
        var moved = new Date(chosen)
        moved.setDate(moved.getDate() + days)
        chosen = moved
    }

    function shiftMonth(months) {
        var moved = new Date(chosen.getFullYear(), chosen.getMonth() + months, 1)
        chosen = moved
    }

    // A plan or schedule is opened from the list (tab) it was found in.
    function openItem(type, id, tab) {
        if (!itemWindow) {
            itemWindow = root.createOnItsOwn("ViewFrame.qml", { "orgid": orgid, "ownEkid": ownEkid })
            if (!itemWindow)
                return
        }
        itemWindow.showViewByType(type, id, tab)
        itemWindow.show()
        itemWindow.raise()
        itemWindow.requestActivate()
    }

    // At a screen point when one is given and the window is not open yet.
    function openNewEntry(at) {
        if (!newEntryWindow) {
            // It lives on its own: closing the calendar leaves what is being written.
            newEntryWindow = root.createOnItsOwn("NewCalendarView.qml", { "orgid": orgid })
            if (!newEntryWindow)
                return
        }
        if (at && !newEntryWindow.visible)
            Placement.showAt(newEntryWindow, at, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight)
        newEntryWindow.startOn(chosenDay)
        newEntryWindow.show()
        newEntryWindow.raise()
        newEntryWindow.requestActivate()
    }

    Connections {
        target: calendarcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnCals() { farm.revision++ }
    }
    Connections {
        target: plancontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnPlans() { farm.revision++ }
    }
    Connections {
        target: schedulecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnSches() { farm.revision++ }
    }
    Connections {
        target: notecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshNotes() { farm.revision++ }
    }
    Connections {
        target: diarycontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnDiaries() { farm.revision++ }
    }

    Row {
        id: tools
        anchors { left: parent.left; top: parent.top; margins: 8 }
        spacing: 8
        Button {
            objectName: "calendarPrevious"
            text: "‹"
            width: 36
            onClicked: farm.weekMode ? farm.shift(-7) : farm.shiftMonth(-1)
        }
        Text {
            objectName: "calendarShownPeriodTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: 150
            horizontalAlignment: Text.AlignHCenter
            text: Qt.formatDate(farm.chosen, "yyyy年M月")
            textFormat: Text.PlainText
            font.pixelSize: 16
        }
        Button {
            objectName: "calendarNext"
            text: "›"
            width: 36
            onClicked: farm.weekMode ? farm.shift(7) : farm.shiftMonth(1)
        }
        Button {
            objectName: "calendarToday"
            text: "今天"
            onClicked: farm.chosen = new Date()
        }
        Button {
            objectName: "calendarMonthMode"
            text: "月"
            checkable: true
            checked: !farm.weekMode
            onClicked: farm.weekMode = false
        }
        Button {
            objectName: "calendarWeekMode"
            text: "周"
            checkable: true
            checked: farm.weekMode
            onClicked: farm.weekMode = true
        }
    }
    Button {
        objectName: "newCalendarButton"
        anchors { right: parent.right; top: parent.top; margins: 8 }
        text: "新建日程"
        onClicked: farm.openNewEntry()
    }
    Loader {
        id: days
        anchors { left: parent.left; right: dayPanel.left; top: tools.bottom; bottom: parent.bottom; margins: 8 }
        sourceComponent: farm.weekMode ? weekView : monthView
    }
    Component {
        id: monthView
        WorkCalendar { calendar: farm }
    }
    Component {
        id: weekView
        WorkWeekCalendar { calendar: farm }
    }
    Rectangle {
        id: dayPanel
        anchors { right: parent.right; top: tools.bottom; bottom: parent.bottom; topMargin: 8 }
        width: 260
        color: "#f7fbfd"

        Flickable {
            anchors.fill: parent
            anchors.margins: 10
            contentHeight: dayColumn.height
            clip: true
            ScrollBar.vertical: ScrollBar {}
            Column {
                id: dayColumn
                width: parent.width
                spacing: 6
                readonly property var items: { farm.revision; return farm.dayItems(farm.chosenDay) }

                Text {
                    objectName: "calendarChosenDay"
                    text: Qt.formatDate(farm.chosen, "yyyy-MM-dd ") + ["周日", "周一", "周二", "周三", "周四", "周五", "周六"][farm.chosen.getDay()]
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: "#333333"
                }
                DaySection {
                    title: "日程Todo"
                    entries: dayColumn.items.calendars
                    kind: "calendar"
                }
                DaySection {
                    title: functioncontroller.getFunctionName(1) || "项目计划"
                    entries: dayColumn.items.plans
                    kind: "plan"
                }
                DaySection {
                    title: functioncontroller.getFunctionName(2) || "日程任务"
                    entries: dayColumn.items.schedules
                    kind: "schedule"
                }
                DaySection {
                    title: functioncontroller.getFunctionName(4) || "便签"
                    entries: dayColumn.items.notes
                    kind: "note"
                }
                DaySection {
                    title: functioncontroller.getFunctionName(3) || "工作日志"
                    entries: dayColumn.items.diaries
                    kind: "diary"
                }
            }
        }
    }
    // One kind of the chosen day's items; a click opens one.
    component DaySection: Column {
        property string title
        property var entries: []
        property string kind
        width: dayColumn.width
        spacing: 4
        Text {
            text: title + "（" + entries.length + "）"
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#54b3e1"
        }
        Repeater {
            model: entries
            delegate: Rectangle {
                objectName: "dayItem_" + kind + "_" + index
                width: dayColumn.width
                height: 30
                radius: 3
                color: itemMouse.containsMouse ? "#dbe8f7" : "white"
                Text {
                    objectName: "dayItemText_" + kind + "_" + index
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                    text: (modelData.done ? "✓ " : "") + (modelData.caption || "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: modelData.done ? "#999999" : "#333333"
                }
                MouseArea {
                    id: itemMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: farm.openItem(kind, kind === "diary" ? modelData.diaryid
                                                   : modelData.id !== undefined ? modelData.id : modelData.msgid, modelData.tab)
                }
            }
        }
    }

    Component.onCompleted: {
        calendarcontroller.refershModel()
        calendarcontroller.getCalendars(orgid)
        plancontroller.refershModel()
        plancontroller.getPlans(orgid)
        schedulecontroller.refershModel()
        schedulecontroller.getSchedules(orgid)
        notecontroller.refershModel()
        notecontroller.getNotes()
        diarycontroller.getOwnDiaries(orgid)
    }
}
