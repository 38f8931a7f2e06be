import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "delegate"
import "views"

// The schedule window: the open and the finished schedules in two tabs on the left, the chosen
// schedule on the right (or the default page while a tab is empty).
FramelessWindow {
    id: scheduleView

    property string caption: "待办事宜"
    property var newScheduleWindow: null
    readonly property var lists: [openPage.view, finishedPage.view]

    objectName: "scheduleView"
    title: caption
    width: 860
    height: 600
    minimumWidth: 430
    minimumHeight: 200
    btnSetting: false
    btnMax: false

    onBtnMinClicked: scheduleView.showMinimized()
    onBtnCloseClicked: scheduleView.destroy()

    function showFirst() {
        var tab = leftBar.current
        var schedule = schedulecontroller.getLastSchedule(tab)
        if (schedule.msgid === undefined) {
            pane.visible = false
            defaultPage.warnstr = tab === 0 ? "你还没有待处理的" + caption + "，快去创建吧！"
                                            : "你还没有完成的" + caption + "！"
            defaultPage.visible = true
            return
        }
        defaultPage.visible = false
        pane.visible = true
        pane.showSchedule(schedule, tab)
        lists[tab].currentIndex = 0
    }

    function showRow(tab, index, msgid) {
        lists[tab].currentIndex = index
        defaultPage.visible = false
        pane.visible = true
        pane.showSchedule(schedulecontroller.getOneSchedule(tab, msgid), tab)
    }

    function openNewSchedule() {
        if (!newScheduleWindow) {
            // It lives on its own: closing the schedules leaves what is being written. It destroys
            // itself when closed, which empties the property.
            newScheduleWindow = root.createOnItsOwn("NewScheduleView.qml", { "resultAlert": scheduleAlert })
            if (!newScheduleWindow)
                return
        }
        newScheduleWindow.show()
        newScheduleWindow.raise()
        newScheduleWindow.requestActivate()
    }

    Connections {
        target: schedulecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnSches() { scheduleView.showFirst() }
    }

    DiaryLeftBar {
        id: leftBar
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 300
        onCurrentChanged: scheduleView.showFirst()

        ScheduleListPage { id: openPage; title: "待处理"; list: schemodel; tab: 0 }
        ScheduleListPage { id: finishedPage; title: "已完成"; list: finishedschemodel; tab: 1 }
    }
    component ScheduleListPage: Item {
        property string title
        property var list
        property int tab
        property alias view: listView
        ListView {
            id: listView
            objectName: "scheduleList" + parent.tab
            anchors.fill: parent
            clip: true
            model: parent.list
            ScrollBar.vertical: ScrollBar {}
            delegate: ScheduleDelegate { onClicked: scheduleView.showRow(listView.parent.tab, index, model.msgid) }
        }
    }

    Item {
        anchors { left: leftBar.right; right: parent.right; top: parent.top; bottom: parent.bottom; leftMargin: 1 }
        MyScheduleView {
            id: pane
            anchors.fill: parent
            visible: false
            alert: scheduleAlert
            mask: scheduleMask
            onNewClicked: scheduleView.openNewSchedule()
        }
        AppDefaultPage {
            id: defaultPage
            objectName: "scheduleDefaultPage"
            anchors.fill: parent
            visible: false
            showdefaultpage: visible
            btntext: "新建" + scheduleView.caption
            onNewClicked: scheduleView.openNewSchedule()
        }
    }
    MaskLayerView {
        id: scheduleMask
        alert: scheduleAlert
    }
    Alert { id: scheduleAlert }

    Component.onCompleted: schedulecontroller.refershModel()
}
