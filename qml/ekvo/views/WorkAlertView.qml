import QtQuick 2.15
import QtQuick.Window 2.15
import "../components"
import "../delegate/alert"

// "工作提醒": the work notices by day. A double click opens the plan, schedule or calendar entry
// in the item window; the plans, schedules and calendar entries are fetched again on each
// refresh so that what the notices point to is up to date.
AlertView {
    id: view

    property var editview: null

    objectName: "workAlertView"
    title: "工作提醒"
    group: 0
    emptyText: "暂时没有工作分配o(∩_∩)o ~~"
    dayDelegate: Component {
        WorkAlertDelegate {
            date: model.date
            onRowOpened: view.openItem(notice.category, notice.objectid)
        }
    }

    function refreshWorkAlert() {
        plancontroller.getPlans(root.loginorgid)
        plancontroller.getOtherPlans(root.loginorgid)
        schedulecontroller.getSchedules(root.loginorgid)
        calendarcontroller.getCalendars(root.loginorgid)
    }

    function getWorkAlertDateListModel() {
        fillDays()
    }

    function openItem(category, objectid) {
        // The item window lives on its own: closing the alerts leaves it open.
        if (!editview) {
            editview = root.createOnItsOwn("ViewFrame.qml", { "orgid": root.loginorgid, "ownEkid": root.loginekid })
            if (!editview)
                return
        }
        editview.showViewByType(["calendar", "plan", "schedule"][category], objectid)
        editview.visibility = Window.AutomaticVisibility
        editview.raise()
        editview.requestActivate()
    }

    Component.onCompleted: {
        windowcontroller.setWorkAlertWindow(view)
        plancontroller.refershModel()
        schedulecontroller.refershModel()
        calendarcontroller.refershModel()
        // unpaired: an order to clear every alert, wherever it was given.
        core.clearWorkAlertMsg.connect(view.clearAll)
    }
    Component.onDestruction: {
        windowcontroller.destroyWorkAlertWindow()
        core.clearWorkAlertMsg.disconnect(view.clearAll)
    }
}
