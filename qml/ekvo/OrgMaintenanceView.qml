import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// Organisation maintenance (administrators only; the dispatch refuses everyone else): the
// organisation's departments and members, one level at a time, with "添加部门" and "添加人员",
// which ask for the new-department and new-member forms of the shown department.
FramelessWindow {
    id: maintenance

    property string orgid: ""
    readonly property string shownDept: tree.current ? String(tree.current.deptno) : ""

    objectName: "orgMaintenanceView"
    title: "组织维护"
    width: 420
    height: 600
    minimumWidth: 360
    minimumHeight: 360
    btnSetting: false
    btnMax: false

    onBtnMinClicked: maintenance.showMinimized()
    onBtnCloseClicked: maintenance.destroy()

    Row {
        id: tools
        anchors { right: parent.right; top: parent.top; margins: 8 }
        spacing: 8
        Button {
            objectName: "maintenanceNewDept"
            text: "添加部门"
            onClicked: core.newDeptClicked(maintenance.shownDept)
        }
        Button {
            objectName: "maintenanceNewEmp"
            text: "添加人员"
            onClicked: core.newEmpClicked(maintenance.shownDept)
        }
    }
    OrgTreeView {
        id: tree
        anchors { left: parent.left; right: parent.right; top: tools.bottom; bottom: parent.bottom; topMargin: 8 }
        orgid: maintenance.orgid
        Component.onCompleted: reset()
    }
}
