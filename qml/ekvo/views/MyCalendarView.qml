import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One calendar entry: its period, state, importance and text, and the actions "编辑", "完成" (or
// "取消完成") and "删除", which the host carries out; only the entry's creator is offered them,
// as the service refuses a change by anyone else. Hosts fill it with showCalendar(entry), an
// entry map of calendarcontroller.getOneCalendarById.
Rectangle {
    id: pane

    property var entry: ({})
    // The signed-in account, decimal.
    property string ownEkid: ""
    readonly property bool own: entry.createekid !== undefined && entry.createekid !== null
                                && String(entry.createekid.ekid) === ownEkid
    property string content: ""
    property string startdate: ""
    property string enddate: ""
    property bool done: false
    property bool important: false

    signal editClicked()
    signal doneClicked()
    signal deleteClicked()

    objectName: "myCalendarView"
    color: "white"

    function showCalendar(entry) {
        pane.entry = entry
        content = entry.content || ""
        startdate = entry.startdate || ""
        enddate = entry.enddate || ""
        done = Number(entry.editstatus) === 1
        important = Number(entry.important) === 1
    }

    Column {
        id: fields
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 8
        Row {
            spacing: 12
            Text {
                objectName: "calendarShownState"
                text: pane.done ? "已完成" : "待办"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: pane.done ? "#4caf50" : "#1e88e5"
            }
            Text {
                objectName: "calendarShownImportant"
                visible: pane.important
                text: "重要"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#e53935"
            }
        }
        Text {
            objectName: "calendarShownPeriod"
            width: parent.width
            text: "时间：" + pane.startdate + " 至 " + pane.enddate
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            color: "#666666"
        }
        SplitLine { width: parent.width }
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: fields.bottom; bottom: actions.top; margins: 16 }
        contentHeight: shownText.height
        clip: true
        ScrollBar.vertical: ScrollBar {}
        MyTextLine {
            id: shownText
            objectName: "calendarShownContent"
            width: parent.width
            text: pane.content
            wrapMode: TextEdit.WrapAnywhere
            font.pixelSize: 16
        }
    }
    Row {
        id: actions
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        visible: pane.entry.msgid !== undefined && pane.own
        height: visible ? implicitHeight : 0
        spacing: 10
        Button {
            objectName: "calendarEdit"
            text: "编辑"
            onClicked: pane.editClicked()
        }
        Button {
            objectName: "calendarToggleDone"
            text: pane.done ? "取消完成" : "完成"
            onClicked: pane.doneClicked()
        }
        Button {
            objectName: "calendarDelete"
            text: "删除"
            onClicked: pane.deleteClicked()
        }
    }
}
