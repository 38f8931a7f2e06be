import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The work board's create frame: a new plan, schedule or note, each a tab titled with its
// feature's caption. The frame goes once a record is saved or a tab cancelled; a saved record is told
// on `resultAlert` (the board's) while the board is open, else on the frame for a moment before it goes.
FramelessWindow {
    id: frame

    // The tab shown first: 0 plan, 1 schedule, 2 note.
    property alias currentTab: tabs.currentIndex
    property var resultAlert: null

    objectName: "workPanelCreateFrame"
    title: "新建"
    width: 560
    height: 640
    minimumWidth: 520
    minimumHeight: 560
    btnSetting: false
    btnMax: false

    onBtnMinClicked: frame.showMinimized()
    onBtnCloseClicked: frame.destroy()

    function finish(text) {
        if (frame.resultAlert) {
            frame.resultAlert.show(text)
            frame.destroy()
            return
        }
        savedAlert.show(text)
        closeLater.start()
    }

    TabBar {
        id: tabs
        anchors { left: parent.left; right: parent.right; top: parent.top }
        TabButton {
            objectName: "createPlanTab"
            text: functioncontroller.getFunctionName(1) || "项目计划"
        }
        TabButton {
            objectName: "createScheduleTab"
            text: functioncontroller.getFunctionName(2) || "日程任务"
        }
        TabButton {
            objectName: "createNoteTab"
            text: functioncontroller.getFunctionName(4) || "便签"
        }
    }
    CreatePlanView {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        visible: tabs.currentIndex === 0
        onColseWindow: frame.destroy()
        onSaved: frame.finish(text)
    }
    CreateScheduleView {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        visible: tabs.currentIndex === 1
        onColseWindow: frame.destroy()
        onSaved: frame.finish(text)
    }
    CreateNoteView {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        visible: tabs.currentIndex === 2
        onColseWindow: frame.destroy()
        onSaved: frame.finish(text)
    }
    Timer {
        id: closeLater
        interval: 1500
        onTriggered: frame.destroy()
    }
    Alert { id: savedAlert }
}
