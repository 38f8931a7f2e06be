import QtQuick 2.15
import "../../components"

// One day of the work-alert view.
AlertDaySection {
    id: day
    group: 0
    rowDelegate: Component {
        WorkAlertItemDelegate {
            width: day.width
            onOpened: day.rowOpened({ "category": model.category, "objectid": model.objectid })
        }
    }
}
