import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The work board's create frame: a new plan, schedule or note, each a tab titled with its
// feature's caption. The frame goes once a record is saved or a tab cancelled.
FramelessWindow {
    id: frame

    // The tab shown first: 0 plan, 1 schedule, 2 note.
    property alias currentTab: tabs.currentIndex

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
    }
    CreateScheduleView {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        visible: tabs.currentIndex === 1
        onColseWindow: frame.destroy()
    }
    CreateNoteView {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        visible: tabs.currentIndex === 2
        onColseWindow: frame.destroy()
    }
}
