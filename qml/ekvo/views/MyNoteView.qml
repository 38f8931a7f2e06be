import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The notepad's right pane: one note to read, with "新建", "编辑" and "删除"; "编辑" turns it
// into the form, saved locally with "保存(S)" and uploaded at once.
Rectangle {
    id: pane

    property string caption: ""
    property string content: ""
    property string origContent: ""
    property var msgid: 0
    property var noteId: undefined
    property bool editing: false
    property var alert: null
    property var mask: null
    property var dialog: null

    signal newClicked()

    objectName: "myNoteView"
    color: "white"

    function noteMap(editType, fields) {
        return { "edittype": editType, "msgid": Number(pane.msgid) || 0, "msgtype": 0,
                 "caption": fields.caption, "content": fields.content, "extra": "", "id": pane.noteId }
    }

    function save() {
        var fields = form.collect()
        if (!fields)
            return
        if (mask) {
            mask.infotext = "请稍等"
            mask.visible = true
        }
        if (notecontroller.updateOneNote(noteMap(1, fields))) {
            notecontroller.slot_timerout()
            if (alert)
                alert.show("记事本保存成功")
            notecontroller.refershModel()
            pane.editing = false
        }
        if (mask)
            mask.visible = false
    }

    function remove() {
        if (notecontroller.deleteOneNote(noteMap(2, { "caption": pane.caption, "content": pane.content }))) {
            notecontroller.slot_timerout()
            notecontroller.refershModel()
            if (alert)
                alert.show("删除成功")
        }
    }

    onNoteIdChanged: editing = false

    Row {
        id: tools
        anchors { right: parent.right; top: parent.top; margins: 8 }
        spacing: 6
        visible: !pane.editing
        Repeater {
            model: [ { name: "newNoteButton", tip: "新建" }, { name: "editNoteButton", tip: "编辑" },
                     { name: "deleteNoteButton", tip: "删除" } ]
            delegate: Button {
                objectName: modelData.name
                height: 28
                text: modelData.tip
                ToolTip.visible: hovered
                ToolTip.text: modelData.tip
                onClicked: {
                    if (index === 0) {
                        pane.newClicked()
                    } else if (index === 1) {
                        form.caption = ""
                        form.content = ""
                        form.caption = pane.caption
                        form.content = pane.content
                        form.origContent = pane.content
                        form.msgid = pane.msgid
                        form.noteId = pane.noteId
                        pane.editing = true
                    } else if (pane.dialog) {
                        pane.dialog.detailedText = "确定要删除此记事本？"
                        pane.dialog.show()
                    }
                }
            }
        }
    }

    Connections {
        target: pane.dialog
        enabled: pane.visible && !pane.editing
        function onAccepted() {
            pane.dialog.hide()
            pane.remove()
        }
    }

    Column {
        id: reading
        visible: !pane.editing
        anchors { left: parent.left; right: parent.right; top: tools.bottom; bottom: parent.bottom; margins: 16 }
        spacing: 8
        Text {
            objectName: "noteShownCaption"
            width: parent.width
            text: pane.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 18
            color: "#333333"
        }
        SplitLine { width: parent.width }
        Flickable {
            width: parent.width
            height: reading.height - 40
            contentHeight: shownText.height
            clip: true
            ScrollBar.vertical: ScrollBar {}
            MyTextLine {
                id: shownText
                objectName: "noteShownContent"
                width: parent.width
                text: pane.content
                wrapMode: TextEdit.WrapAnywhere
                font.pixelSize: 16
            }
        }
    }

    NewNoteView {
        id: form
        visible: pane.editing
        alert: pane.alert
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; margins: 16 }
    }
    Row {
        id: buttons
        visible: pane.editing
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: "noteSaveButton"
            text: "保存(S)"
            onClicked: pane.save()
        }
        Button {
            objectName: "noteCancelButton"
            text: "取消(C)"
            onClicked: pane.editing = false
        }
    }
    Shortcut {
        sequence: "Alt+S"
        enabled: pane.editing && pane.visible
        onActivated: pane.save()
    }
    Shortcut {
        sequence: "Alt+C"
        enabled: pane.editing && pane.visible
        onActivated: pane.editing = false
    }
}
