import QtQuick 2.15
import QtQuick.Window 2.15
import "../components"
import "../delegate/alert"

// "客户提醒": the customer-register notices by day. A double click opens the customer's card, or
// asks for the visit record and shows it.
AlertView {
    id: view

    objectName: "orgCrmAlertView"
    title: "客户提醒"
    group: 2
    emptyText: "暂时没有客户分配 o(∩_∩)o ~~"
    dayDelegate: Component {
        OrgCrmAlertDelegate {
            date: model.date
            onRowOpened: view.openNotice(notice)
        }
    }

    function getOrgCrmAlertListModel() {
        fillDays()
    }

    function openNotice(notice) {
        if (notice.usertype === 0 || notice.usertype === 1) {
            core.openCrmEmpCardClicked(notice.objectid, "")
            return
        }
        if (notice.usertype !== 2 && notice.usertype !== 3)
            return
        // The visit-record calls come with the customer register's own views.
        if (typeof orgcrmrelatedcontroller === "undefined" || typeof orgcrmrelatedcontroller.getOrgCrmMsg !== "function")
            return
        orgcrmrelatedcontroller.getOrgCrmMsg(notice.objectid, notice.msgid)
        if (!notice.msgid)
            return
        var record = orgcrmrelatedcontroller.getOrgCrmDetailMsgRecord(notice.msgid)
        // The record window lives on its own: closing the alerts leaves it open.
        var window = root.createOnItsOwn("orgcrm/OrgCrmVisitingClientsRecordView.qml", {
            "crmuserid": notice.objectid, "packid": notice.msgid, "orgcrmusername": notice.crmusername,
            "vlrecordcaption": record.createdate, "vlrecordcontent": record.msgcontent,
            "vlrecordexecutetime": record.runtime, "vlrecordaddress": record.address,
            "referlist": orgcrmrelatedcontroller.getOrgCrmMsgReferList(notice.msgid),
            "enclosurelist": orgcrmrelatedcontroller.getOrgCrmMsgEnClosureListFrmLocal(notice.msgid) })
        if (!window)
            return
        window.visibility = Window.AutomaticVisibility
        window.raise()
        window.requestActivate()
    }

    Component.onCompleted: {
        windowcontroller.setOrgCrmAlertWindow(view)
        // unpaired: an order to clear every alert, wherever it was given.
        core.clearOrgCrmAlertMsg.connect(view.clearAll)
    }
    Component.onDestruction: {
        windowcontroller.destroyOrgCrmAlertWindow()
        core.clearOrgCrmAlertMsg.disconnect(view.clearAll)
    }
}
