import QtQuick 2.15
import QtQuick.Controls 2.15

// The week around the calendar's chosen day, Monday to Sunday: each day a column listing all its
// calendar entries, plans, schedules, notes and diaries; a click on an item opens it, on a day
// chooses it. `calendar`
// is the calendar window (WorkCalendarFarm), which reads the days.
Item {
    id: week

    property var calendar
    readonly property date start: {
        var day = new Date(calendar.chosen)
        day.setDate(day.getDate() - (day.getDay() + 6) % 7)
        return day
    }
    readonly property real columnWidth: width / 7

    objectName: "workWeekCalendar"

    Row {
        anchors.fill: parent
        Repeater {
            model: 7
            delegate: Rectangle {
                id: column
                readonly property date date: {
                    var day = new Date(week.start)
                    day.setDate(day.getDate() + index)
                    return day
                }
                readonly property string day: Qt.formatDate(date, "yyyyMMdd")
                readonly property var items: { week.calendar.revision; return week.calendar.dayItems(day) }
                // The day's items in one list: {kind, caption, id, tab}.
                readonly property var all: {
                    var list = []
                    items.calendars.forEach(function(e) { list.push({ "kind": "calendar", "caption": (e.done ? "✓ " : "") + e.caption, "id": e.id }) })
                    items.plans.forEach(function(e) { list.push({ "kind": "plan", "caption": (e.done ? "✓ " : "") + "计划：" + e.caption, "id": e.id, "tab": e.tab }) })
                    items.schedules.forEach(function(e) { list.push({ "kind": "schedule", "caption": (e.done ? "✓ " : "") + "任务：" + e.caption, "id": e.id, "tab": e.tab }) })
                    items.notes.forEach(function(e) { list.push({ "kind": "note", "caption": "便签：" + e.caption, "id": e.msgid }) })
                    items.diaries.forEach(function(e) { list.push({ "kind": "diary", "caption": "日志：" + e.caption, "id": e.diaryid }) })
                    return list
                }

                objectName: "weekDay_" + day
                width: week.columnWidth
                height: week.height
                color: day === week.calendar.chosenDay ? "#eef6fb" : "white"
                border.color: "#e3eef5"

                MouseArea {
                    anchors.fill: parent
                    onClicked: week.calendar.chosen = column.date
                }
                Text {
                    id: head
                    anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 6 }
                    text: Qt.formatDate(column.date, "M/d ") + ["周日", "周一", "周二", "周三", "周四", "周五", "周六"][column.date.getDay()]
                    font.pixelSize: 13
                    font.bold: column.day === Qt.formatDate(new Date(), "yyyyMMdd")
                    color: "#333333"
                }
                Column {
                    anchors { left: parent.left; right: parent.right; top: head.bottom; margins: 4 }
                    spacing: 3
                    Repeater {
                        model: column.all
                        delegate: Rectangle {
                            objectName: "weekEntry_" + column.day + "_" + index
                            width: parent.width
                            height: 26
                            radius: 3
                            color: ({ "calendar": "#dbe8f7", "plan": "#e6eefc", "schedule": "#f3e8fb", "note": "#fdf3e1" })[modelData.kind] || "#e8f5e9"
                            Text {
                                objectName: "weekEntryText_" + column.day + "_" + index
                                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 4 }
                                text: modelData.caption
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 12
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    week.calendar.chosen = column.date
                                    week.calendar.openItem(modelData.kind, modelData.id, modelData.tab)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
