import QtQuick 2.15
import "../../components"

// One customer notice; a right click asks Core for the row's menu.
AlertRow {
    objectName: "orgCrmAlertRow" + index
    picture: "qrc:/qml/ekvo/images/orgcrmuseralert.png"
    time: model.editdate
    sentence: model.caption || ""
    detail: model.workcontent || ""
    onMenuAsked: core.onOrgCrmAlertMenu(model.id)
}
