import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The schedule editor, for a new schedule and for changing one: the shared record fields, the
// grade ("A", "B", "C", "无"), a quick range for the period and the three reminders.
RecordEditor {
    id: editor

    readonly property var ranges: ["今天", "明天", "本周", "下周", "本月", "下月"]
    property int important: 0
    property alias warn1: warn1Box.checked
    property alias warn2: warn2Box.checked
    property alias warn3: warn3Box.checked

    funccaption: functioncontroller.getFunctionName(2)
    titlePlaceholder: "输入" + funccaption + "标题"
    assignLabel: "指派:"
    namePrefix: "schedule"

    function resetSchedule() {
        reset()
        important = 0
        warn1 = false
        warn2 = false
        warn3 = true
    }

    function fillSchedule(schedule) {
        fill(schedule)
        var grade = Number(schedule.important)
        important = grade >= 1 && grade <= 3 ? grade : 0
        warn1 = Boolean(Number(schedule.warn1))
        warn2 = Boolean(Number(schedule.warn2))
        warn3 = Boolean(Number(schedule.warn3))
    }

    function request(editType, msgid) {
        var all = texts()
        return { "orgid": root.loginorgid, "edittype": editType, "msgid": msgid, "caption": caption,
                 "content": content, "startdate": startdate, "enddate": enddate, "srclist": all.srclist,
                 "userlist": all.userlist, "important": important, "warn1": warn1, "warn2": warn2, "warn3": warn3,
                 "extra": "" }
    }

    // Picks a quick range by its name.
    function applyRange(name) {
        var period = schedulecontroller.getQuickRange(name)
        startdate = period.startdate
        enddate = period.enddate
    }

    options: Row {
        spacing: 6
        Text { text: "重要程度："; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
        Repeater {
            model: [ { "text": "A", "grade": 1 }, { "text": "B", "grade": 2 }, { "text": "C", "grade": 3 },
                     { "text": "无", "grade": 0 } ]
            delegate: CheckBox {
                objectName: "scheduleGrade" + modelData.grade
                text: modelData.text
                checked: editor.important === modelData.grade
                onClicked: editor.important = modelData.grade
            }
        }
    }
    dateTools: ComboBox {
        id: rangeBox
        objectName: "scheduleRangeBox"
        width: 76
        model: editor.ranges
        currentIndex: -1
        displayText: currentIndex < 0 ? "快捷" : currentText
        delegate: ItemDelegate {
            objectName: "scheduleRange" + index
            width: rangeBox.width
            text: modelData
        }
        onActivated: editor.applyRange(editor.ranges[index])
    }
    moreOptions: Row {
        spacing: 6
        Text { text: "提醒："; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
        CheckBox { id: warn1Box; text: "提前三天" }
        CheckBox { id: warn2Box; text: "提前一天" }
        CheckBox { id: warn3Box; text: "提前一小时"; checked: true }
    }
}
