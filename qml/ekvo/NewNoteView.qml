import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views" as Views

// The new-note window: the form and "保存(S)". The note is stored locally and uploaded at once;
// the window then closes, its success shown on `resultAlert` (the opener's) or on its own.
FramelessWindow {
    id: window

    property string funccaption: functioncontroller.getFunctionName(4)
    property var resultAlert: null

    signal closed()

    objectName: "newNoteView"
    title: "新建" + funccaption
    width: 500
    height: 450
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnSetting: false

    onBtnMinClicked: window.showMinimized()
    onBtnCloseClicked: finish()

    function finish() {
        window.closed()
        window.destroy()
    }

    function save() {
        var fields = form.collect()
        if (!fields)
            return
        mask.infotext = "请稍等"
        mask.visible = true
        var note = { "edittype": 0, "msgid": 0, "msgtype": 0, "caption": fields.caption,
                     "content": fields.content, "extra": "" }
        if (notecontroller.addOneNote(note)) {
            notecontroller.slot_timerout()
            mask.visible = false
            var message = "新建" + window.funccaption + "成功"
            notecontroller.refershModel()
            if (window.resultAlert) {
                window.resultAlert.show(message)
                finish()
            } else {
                alert.show(message)
                closeLater.start()
            }
            return
        }
        mask.visible = false
    }

    Views.NewNoteView {
        id: form
        alert: alert
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: saveButton.top; margins: 16 }
    }
    Button {
        id: saveButton
        objectName: "newNoteSaveButton"
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        text: "保存(S)"
        onClicked: window.save()
    }
    Shortcut {
        sequence: "Alt+S"
        onActivated: window.save()
    }
    Timer {
        id: closeLater
        interval: 1500
        onTriggered: window.finish()
    }
    MaskLayerView {
        id: mask
        alert: alert
    }
    Alert { id: alert }
}
