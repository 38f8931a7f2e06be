import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// "新建客户记录": a new visit record of one customer, written through the register; destroyed
// when closed.
FramelessWindow {
    id: view

    property string crmuserid: ""

    objectName: "newVisitingClientsRecordView"
    title: "新建客户记录"
    width: 480
    height: 640
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnSetting: false

    onBtnMinClicked: view.showMinimized()
    onBtnCloseClicked: view.destroy()

    function save() {
        if (!editor.checkSave(crmuserid, true))
            return
        orgcrmrelatedcontroller.editOrgCrmMsg(
            editor.editMap(crmuserid, orgcrmrelatedcontroller.createNewPickId(), 0, true))
        view.destroy()
    }

    Component.onCompleted: editor.reset()

    Connections {
        target: typeof systemtrayicon === "undefined" ? null : systemtrayicon
        ignoreUnknownSignals: true
        function onLogout() { view.destroy() }
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; margins: 16 }
        contentHeight: editor.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}
        NewCrmUserRecordRect {
            id: editor
            objectName: "crmRecordEditor"
            width: parent.width
            height: implicitHeight
            alert: alert
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button { objectName: "crmRecordSave"; text: "保存(S)"; onClicked: view.save() }
        Button { objectName: "crmRecordCancel"; text: "取消"; onClicked: view.destroy() }
    }
    Shortcut { sequence: "Alt+S"; onActivated: view.save() }
    Shortcut { sequence: "Alt+C"; onActivated: view.destroy() }
    Alert { id: alert }
}
