import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// A calendar entry ("日程Todo") to create, or to edit after edit(entry): its text, start and end
// ("yyyy-MM-dd hh:mm"), importance, reminders and the colleagues it is shared with (those of the
// newest own entry at first). Saving sends it to the service; the window goes once the service
// has taken it, and says why when it has not.
FramelessWindow {
    id: editor

    property string orgid: ""
    // The entry being edited; empty for a new one.
    property var entry: ({})
    property var colleagues: []
    readonly property bool editing: entry.msgid !== undefined
    readonly property var warnNames: ["15分钟", "30分钟", "1小时", "3小时", "1天", "3天"]
    readonly property var datePattern: /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/

    objectName: "newCalendarView"
    title: editing ? "编辑日程" : "新建日程"
    width: 560
    height: 560
    minimumWidth: 480
    minimumHeight: 480
    btnSetting: false
    btnMax: false

    onBtnMinClicked: editor.showMinimized()
    onBtnCloseClicked: editor.destroy()

    // A new entry on that day "yyyyMMdd", from 09:00 to 10:00.
    function startOn(day) {
        var date = day.substring(0, 4) + "-" + day.substring(4, 6) + "-" + day.substring(6, 8)
        startField.text = date + " 09:00"
        endField.text = date + " 10:00"
    }

    function edit(shown) {
        entry = shown
        contentInput.text = shown.content || ""
        startField.text = String(shown.startdate || "").substring(0, 16)
        endField.text = String(shown.enddate || "").substring(0, 16)
        importance.currentIndex = Math.min(Math.max(Number(shown.important) || 0, 0), 3)
        var warns = shown.warn || []
        for (var i = 0; i < warnChecks.count; ++i)
            warnChecks.itemAt(i).checked = warns.indexOf(String(i)) >= 0
        var people = []
        var shared = shown.sharelist || []
        for (var j = 0; j < shared.length; ++j) {
            if (shared[j] && shared[j].ekid)
                people.push({ "ekid": String(shared[j].ekid), "name": shared[j].name || String(shared[j].ekid) })
        }
        colleagues = people
    }

    function preselect() {
        var people = []
        var ekids = calendarcontroller.getUserList()
        for (var i = 0; i < ekids.length; ++i) {
            if (ekids[i] === "")
                continue
            var emp = orgarchcontroller.getEmpByEkid(Number(orgid), ekids[i])
            people.push({ "ekid": ekids[i], "name": emp.name || ekids[i] })
        }
        colleagues = people
    }

    function chips() {
        var shown = []
        for (var i = 0; i < colleagues.length; ++i)
            shown.push({ "name": colleagues[i].name, "index": i })
        return shown
    }

    function pickColleagues() {
        farm.init()
        for (var i = 0; i < colleagues.length; ++i)
            farm.append({ "contactekid": colleagues[i].ekid, "contactname": colleagues[i].name })
        farm.show()
        farm.raise()
    }

    function takeColleagues() {
        var people = []
        for (var i = 0; i < farm.selectmodel.count; ++i) {
            var chosen = farm.selectmodel.get(i)
            people.push({ "ekid": String(chosen.contactekid), "name": String(chosen.contactname) })
        }
        colleagues = people
    }

    function save() {
        var text = contentInput.text.trim()
        if (text === "") {
            alert.show("内容不能为空")
            return
        }
        if (!datePattern.test(startField.text) || !datePattern.test(endField.text)) {
            alert.show("时间的格式为 2017-01-18 09:00")
            return
        }
        if (endField.text < startField.text) {
            alert.show("结束时间不能早于开始时间")
            return
        }
        var warns = []
        for (var i = 0; i < warnChecks.count; ++i) {
            if (warnChecks.itemAt(i).checked)
                warns.push(String(i))
        }
        mask.infotext = "正在保存"
        mask.visible = true
        asked.ask(calendarcontroller.manageCalendars({
            "edittype": editing ? 1 : 0, "msgid": editing ? String(entry.msgid) : "", "orgid": orgid,
            "content": text, "startdate": startField.text + ":00", "enddate": endField.text + ":00",
            "editstatus": editing ? Number(entry.editstatus) || 0 : 0, "sharetype": 2,
            "sharelist": colleagues.map(function(c) { return c.ekid }).join(";"),
            "important": importance.currentIndex, "warn": warns.join(";"), "extra": "" }))
    }

    PendingAnswers {
        id: asked
        // Told where the user is when the editor closed before the answer.
        handOverTexts: ({ "": editor.editing ? "修改日程失败" : "新建日程失败" })
        onNotKnown: {
            mask.visible = false
            alert.show(answerteller.notKnownText)
        }
    }

    Connections {
        target: calendarcontroller
        function onManageResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            mask.visible = false
            if (Number(answer.result) === 0) {
                editor.destroy()
                return
            }
            alert.show(asked.handOverTexts[""])
        }
    }

    Column {
        id: fields
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 10

        Rectangle {
            width: fields.width
            height: 150
            border.color: "#c8d6e0"
            ScrollView {
                anchors.fill: parent
                anchors.margins: 2
                TextArea {
                    id: contentInput
                    objectName: "calendarContentInput"
                    placeholderText: "日程内容"
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                }
            }
        }
        Row {
            spacing: 8
            Text { text: "开始:"; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
            TextField {
                id: startField
                objectName: "calendarStart"
                width: 160
                selectByMouse: true
            }
            Text { text: "结束:"; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
            TextField {
                id: endField
                objectName: "calendarEnd"
                width: 160
                selectByMouse: true
            }
        }
        Row {
            spacing: 8
            Text { text: "重要程度:"; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
            ComboBox {
                id: importance
                objectName: "calendarImportance"
                width: 100
                model: ["无", "A", "B", "C"]
            }
        }
        Flow {
            width: fields.width
            spacing: 6
            Text { text: "提醒:"; font.pixelSize: 13; height: 30; verticalAlignment: Text.AlignVCenter }
            Repeater {
                id: warnChecks
                model: editor.warnNames
                delegate: CheckBox {
                    objectName: "calendarWarn_" + index
                    text: "提前" + modelData
                }
            }
        }
        ChipRow {
            objectName: "calendarColleagues"
            width: fields.width
            label: "共享给:"
            addName: "calendarAddColleague"
            chips: editor.chips()
            onAddClicked: editor.pickColleagues()
            onChipClicked: {
                var copy = editor.colleagues.slice()
                copy.splice(chip.index, 1)
                editor.colleagues = copy
            }
        }
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: "calendarSave"
            text: "保存(S)"
            onClicked: editor.save()
        }
        Button {
            objectName: "calendarCancel"
            text: "取消(C)"
            onClicked: editor.destroy()
        }
    }
    SelectedOrgArchFarm {
        id: farm
        objectName: "calendarColleagueFarm"
        onFinished: editor.takeColleagues()
    }
    MaskLayerView {
        id: mask
        account: 60
        alert: alert
        onTimedOut: asked.giveUp(calendarcontroller)
    }
    Alert { id: alert }

    Component.onCompleted: {
        startOn(Qt.formatDate(new Date(), "yyyyMMdd"))
        preselect()
    }
}
