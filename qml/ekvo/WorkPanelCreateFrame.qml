import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The work board's create frame: the new-note form as a tab titled with the notes' caption; the
// frame goes once the note is saved or the form cancelled.
FramelessWindow {
    id: frame

    objectName: "workPanelCreateFrame"
    title: "新建"
    width: 520
    height: 480
    minimumWidth: 480
    minimumHeight: 420
    btnSetting: false
    btnMax: false

    onBtnMinClicked: frame.showMinimized()
    onBtnCloseClicked: frame.destroy()

    TabBar {
        id: tabs
        anchors { left: parent.left; right: parent.right; top: parent.top }
        TabButton {
            objectName: "createNoteTab"
            text: functioncontroller.getFunctionName(4) || "便签"
        }
    }
    CreateNoteView {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        visible: tabs.currentIndex === 0
        onColseWindow: frame.destroy()
    }
}
