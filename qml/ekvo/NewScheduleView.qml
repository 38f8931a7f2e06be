import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"
import "views" as Views

// The new-schedule window: the editor and "保存(S)"; closes once the service has taken the
// schedule.
FramelessWindow {
    id: window

    property string funccaption: functioncontroller.getFunctionName(2)
    property var resultAlert: null

    signal closed()

    objectName: "newScheduleView"
    title: "新建" + funccaption
    width: 560
    height: 600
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
        if (!editor.valid())
            return
        if (editor.caption.trim() === "")
            editor.caption = editor.content.substring(0, editor.titleMax)
        asked.ask(schedulecontroller.manageSchedules(editor.request(0, 0)))
        mask.infotext = "请稍等"
        mask.visible = true
    }

    Connections {
        target: schedulecontroller
        function onManageResult(answer) {
            // Other windows' creations are theirs.
            if (asked.take(answer.requestid) === undefined)
                return
            mask.visible = false
            if (Number(answer.result) !== 0)
                return
            asked.tell(window.resultAlert, "新建成功")
            window.finish()
        }
    }

    Views.NewScheduleView {
        id: editor
        objectName: "scheduleEditor"
        alert: alert
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: saveButton.top; margins: 16 }
        Component.onCompleted: resetSchedule()
    }
    Button {
        id: saveButton
        objectName: "newScheduleSaveButton"
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        text: "保存(S)"
        onClicked: window.save()
    }
    Shortcut {
        sequence: "Alt+S"
        onActivated: window.save()
    }
    PendingAnswers {
        id: asked
        handOverTexts: ({ "0": "新建成功" })
        onNotKnown: {
            mask.visible = false
            alert.show(answerteller.notKnownText)
        }
    }
    MaskLayerView {
        id: mask
        alert: alert
        onTimedOut: asked.giveUp(schedulecontroller)
    }
    Alert { id: alert }
}
