import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views" as Views

// The notepad tab of the work-panel create frame: the note goes straight to the server, and the
// pane waits for the answer to its own request (its busy layer gives up after 60 ticks, 30
// seconds; an answer that comes later is still told). saved(text) when it is saved, with the text
// that tells it, colseWindow() when cancelled.
Rectangle {
    id: pane

    property string funccaption: functioncontroller.getFunctionName(4)

    signal colseWindow()
    signal saved(string text)

    objectName: "createNoteView"
    color: "white"

    function save() {
        var fields = form.collect()
        if (!fields)
            return
        mask.infotext = "正在保存"
        mask.visible = true
        asked.ask(notecontroller.manageNotes({ "edittype": 0, "msgid": 0, "msgtype": 0, "caption": fields.caption,
                                               "content": fields.content, "extra": "" }))
    }

    Connections {
        target: notecontroller
        function onManageResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            mask.visible = false
            if (answer.result === 0) {
                pane.saved("新建" + pane.funccaption + "成功")
            } else if (answer.result === 3) {
                alert.show("已存在同名" + pane.funccaption)
            }
        }
    }

    Views.NewNoteView {
        id: form
        alert: alert
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; margins: 16 }
    }
    Row {
        id: buttons
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: "createNoteSave"
            text: "保存(S)"
            enabled: pane.visible
            onClicked: pane.save()
        }
        Button {
            objectName: "createNoteCancel"
            text: "取消(C)"
            enabled: pane.visible
            onClicked: pane.colseWindow()
        }
    }
    Shortcut {
        sequence: "Alt+S"
        enabled: pane.visible
        onActivated: pane.save()
    }
    Shortcut {
        sequence: "Alt+C"
        enabled: pane.visible
        onActivated: pane.colseWindow()
    }
    PendingAnswers { id: asked }
    MaskLayerView {
        id: mask
        account: 60
        alert: alert
    }
    Alert {
        id: alert
        objectName: "createNoteAlert"
    }
}
