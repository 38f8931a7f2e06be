import QtQuick 2.15
import "../../components"

// One day of the customer-alert view.
AlertDaySection {
    id: day
    group: 2
    rowDelegate: Component {
        OrgCrmAlertItemDelegate {
            width: day.width
            onOpened: day.rowOpened({ "usertype": model.usertype, "objectid": model.objectid, "msgid": model.msgid,
                                      "crmusername": model.crmusername })
        }
    }
}
