import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views" as Views

// The work board's note pane: the host sets caption, content, origContent and msgid; the edit
// goes straight to the server and its answer is worded here. Only answers to this pane's own
// request for its note count.
Rectangle {
    id: pane

    property string caption: ""
    property string content: ""
    property string origContent: ""
    property var msgid: 0

    objectName: "editNoteView"
    color: "white"

    onCaptionChanged: form.caption = caption
    onContentChanged: form.content = content
    onOrigContentChanged: form.origContent = origContent
    onMsgidChanged: form.msgid = msgid

    function save() {
        var fields = form.collect()
        if (!fields)
            return
        asked.ask(notecontroller.manageNotes({ "edittype": 1, "msgid": Number(pane.msgid) || 0, "msgtype": 0,
                                               "caption": fields.caption, "content": fields.content, "extra": "" }))
        pane.caption = form.captionText
        pane.content = form.contentText
    }

    // Deletes the note on the server; the host learns of it through the answer.
    function remove() {
        asked.ask(notecontroller.manageNotes({ "edittype": 2, "msgid": Number(pane.msgid) || 0, "msgtype": 0,
                                               "caption": pane.caption, "content": pane.content, "extra": "" }))
    }

    function cancel() {
        form.captionText = pane.caption
        form.contentText = pane.content
    }

    Connections {
        target: notecontroller
        function onManageResult(answer) {
            if (asked.take(answer.requestid) === undefined)
                return
            var edit = answer.edittype === 1
            if (answer.result === 0)
                alert.show(edit ? "编辑成功" : "删除成功")
            else
                alert.show(edit ? "编辑失败" : "删除失败")
        }
    }

    PendingAnswers { id: asked }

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
            objectName: "editNoteCancel"
            text: "取消(C)"
            visible: form.captionText !== pane.caption || form.contentText !== pane.content
            enabled: pane.visible
            onClicked: pane.cancel()
        }
        Button {
            objectName: "editNoteDelete"
            text: "删除"
            enabled: pane.visible
            onClicked: pane.remove()
        }
        Button {
            objectName: "editNoteSave"
            text: "保存(S)"
            enabled: pane.visible
            onClicked: pane.save()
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
        onActivated: pane.cancel()
    }
    Alert { id: alert }
}
