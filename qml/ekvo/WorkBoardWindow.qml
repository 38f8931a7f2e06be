import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "views"

// The work board ("工作看板") of the tray and of the widget main window: one day's open items
// ("未处理") and handled ones ("已处理") of every office feature, the day chosen with ‹ and ›,
// "新建便签" for a quick note (kept on this computer first, uploaded when the service answers) and
// "新建" for a plan, schedule or note in the create frame. Opening it and changing the day ask for
// the comments and progress reports of the day's plans and schedules, and the features' newest data.
FramelessWindow {
    id: boardWindow

    property string orgid: ""
    property string ownEkid: ""
    property date day: new Date()
    property var createFrame: null
    property var newNoteWindow: null

    objectName: "workBoardWindow"
    title: "工作看板"
    width: 900
    height: 620
    minimumWidth: 640
    minimumHeight: 400
    btnSetting: false
    showtitlepic: true
    titlepicpath: "qrc:///qml/ekvo/images/workboard.png"

    onBtnMinClicked: boardWindow.showMinimized()
    onBtnMaxClicked: boardWindow.visibility === Window.Maximized ? boardWindow.showNormal() : boardWindow.showMaximized()
    onBtnCloseClicked: boardWindow.destroy()
    onDayChanged: askForDay()

    function askForDay() {
        var date = Qt.formatDate(day, "yyyyMMdd")
        plancontroller.referAllDetails(date)
        schedulecontroller.referAllDetails(date)
    }

    function shift(days) {
        var moved = new Date(day)
        moved.setDate(moved.getDate() + days)
        day = moved
    }

    // Both live on their own: closing the board leaves what is being written. Each destroys itself
    // when closed, which empties the property that held it.
    function openCreateFrame() {
        if (!createFrame) {
            createFrame = root.createOnItsOwn("WorkPanelCreateFrame.qml", { "resultAlert": board.alert })
            if (!createFrame)
                return
        }
        root.showWindow(createFrame)
    }

    function openNewNote() {
        if (!newNoteWindow) {
            newNoteWindow = root.createOnItsOwn("NewNoteView.qml")
            if (!newNoteWindow)
                return
        }
        root.showWindow(newNoteWindow)
    }

    Row {
        id: tools
        anchors { left: parent.left; top: parent.top; margins: 8 }
        spacing: 8
        Button {
            objectName: "workBoardPrevious"
            text: "‹"
            width: 36
            onClicked: boardWindow.shift(-1)
        }
        Text {
            objectName: "workBoardDate"
            anchors.verticalCenter: parent.verticalCenter
            width: 150
            horizontalAlignment: Text.AlignHCenter
            text: Qt.formatDate(boardWindow.day, "yyyy-MM-dd ") + ["周日", "周一", "周二", "周三", "周四", "周五", "周六"][boardWindow.day.getDay()]
            textFormat: Text.PlainText
            font.pixelSize: 15
        }
        Button {
            objectName: "workBoardNext"
            text: "›"
            width: 36
            onClicked: boardWindow.shift(1)
        }
        Button {
            objectName: "workBoardToday"
            text: "今天"
            onClicked: boardWindow.day = new Date()
        }
        TabBar {
            id: tabs
            objectName: "workBoardTabs"
            width: 200
            BarTabButton {
                objectName: "workBoardOpenTab"
                text: "未处理"
            }
            BarTabButton {
                objectName: "workBoardDoneTab"
                text: "已处理"
            }
        }
    }
    Row {
        anchors { right: parent.right; top: parent.top; margins: 8 }
        spacing: 8
        Button {
            objectName: "workBoardNew"
            text: "新建"
            onClicked: boardWindow.openCreateFrame()
        }
        Button {
            objectName: "workBoardNewNote"
            text: "新建" + (functioncontroller.getFunctionName(4) || "便签")
            onClicked: boardWindow.openNewNote()
        }
    }
    WorkBoard {
        id: board
        anchors { left: parent.left; right: parent.right; top: tools.bottom; bottom: parent.bottom; topMargin: 8 }
        date: Qt.formatDate(boardWindow.day, "yyyyMMdd")
        showOpen: tabs.currentIndex === 0
        showHandled: tabs.currentIndex === 1
        orgid: boardWindow.orgid
        ownEkid: boardWindow.ownEkid
    }

    Component.onCompleted: {
        askForDay()
        plancontroller.getPlans(orgid)
        schedulecontroller.getSchedules(orgid)
        calendarcontroller.refershModel()
        calendarcontroller.getCalendars(orgid)
        notecontroller.getNotes()
        diarycontroller.getOwnDiaries(orgid)
    }
}
