import QtQuick 2.15
import QtQuick.Window 2.15

// The month around the calendar's chosen day: six weeks of days from Monday, each with its
// number and what it holds (the first calendar entry, else the first plan or schedule, then the
// counts of entries, plans, schedules, notes and diaries); a click chooses the day, a double click
// writes a calendar entry on it in a window at the mouse cursor. `calendar` is the calendar window
// (WorkCalendarFarm), which reads the days.
Item {
    id: month

    property var calendar
    readonly property date first: new Date(calendar.chosen.getFullYear(), calendar.chosen.getMonth(), 1)
    // The Monday on or before the month's first day.
    readonly property date start: {
        var day = new Date(first)
        day.setDate(day.getDate() - (day.getDay() + 6) % 7)
        return day
    }
    readonly property real cellWidth: width / 7
    readonly property real cellHeight: (height - header.height) / 6

    objectName: "workCalendar"

    Row {
        id: header
        width: parent.width
        height: 28
        Repeater {
            model: ["一", "二", "三", "四", "五", "六", "日"]
            delegate: Text {
                width: month.cellWidth
                height: header.height
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "周" + modelData
                font.pixelSize: 13
                color: "#666666"
            }
        }
    }
    Grid {
        anchors.top: header.bottom
        columns: 7
        Repeater {
            model: 42
            delegate: Rectangle {
                readonly property date date: {
                    var day = new Date(month.start)
                    day.setDate(day.getDate() + index)
                    return day
                }
                readonly property string day: Qt.formatDate(date, "yyyyMMdd")
                readonly property var items: { month.calendar.revision; return month.calendar.dayItems(day) }
                // Entries, plans and schedules, in that order: the first one names the day.
                readonly property var dated: items.calendars.concat(items.plans, items.schedules)
                readonly property bool inMonth: date.getMonth() === month.first.getMonth()

                objectName: "calendarDay_" + day
                width: month.cellWidth
                height: month.cellHeight
                color: day === month.calendar.chosenDay ? "#dbe8f7" : "white"
                border.color: "#e3eef5"

                Text {
                    id: number
                    anchors { left: parent.left; top: parent.top; margins: 4 }
                    text: String(parent.date.getDate())
                    font.pixelSize: 13
                    font.bold: parent.day === Qt.formatDate(new Date(), "yyyyMMdd")
                    color: parent.inMonth ? "#333333" : "#bbbbbb"
                }
                Column {
                    anchors { left: parent.left; right: parent.right; top: number.bottom; margins: 4 }
                    spacing: 1
                    Text {
                        objectName: "calendarDayEntry_" + parent.parent.day
                        width: parent.width
                        visible: text !== ""
                        text: parent.parent.dated.length > 0 ? parent.parent.dated[0].caption : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: "#1e88e5"
                    }
                    Text {
                        objectName: "calendarDayCounts_" + parent.parent.day
                        width: parent.width
                        visible: text !== ""
                        text: {
                            var items = parent.parent.items
                            var parts = []
                            if (parent.parent.dated.length > 1) {
                                if (items.calendars.length > 0)
                                    parts.push("日程" + items.calendars.length)
                                if (items.plans.length > 0)
                                    parts.push("计划" + items.plans.length)
                                if (items.schedules.length > 0)
                                    parts.push("任务" + items.schedules.length)
                            }
                            if (items.notes.length > 0)
                                parts.push("便签" + items.notes.length)
                            if (items.diaries.length > 0)
                                parts.push("日志" + items.diaries.length)
                            return parts.join(" ")
                        }
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: "#888888"
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: month.calendar.chosen = parent.date
                    onDoubleClicked: {
                        month.calendar.chosen = parent.date
                        month.calendar.openNewEntry(windowcontroller.screenpoint())
                    }
                }
            }
        }
    }
}
