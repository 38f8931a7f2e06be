import QtQuick 2.15
import "../../components"

// One work notice: the picture of its category (calendar entry, plan, schedule); a right click
// asks Core for the row's menu.
AlertRow {
    objectName: "workAlertRow" + index
    picture: ["qrc:/qml/ekvo/views/images/workcalendaralert.png", "qrc:/qml/ekvo/views/images/planalert.png",
              "qrc:/qml/ekvo/views/images/schedulealert.png"][model.category] || ""
    time: model.editdate
    sentence: model.caption || ""
    detail: model.workcontent || ""
    onMenuAsked: core.onWorkAlertMenu(model.id)
}
