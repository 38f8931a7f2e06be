import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "../views"

// "客户记录-%1": one visit record of a customer in a window of its own. Follows the record list,
// and closes once the answer to a change of its record has come, whoever made the change.
Window {
    id: view

    property alias crmuserid: content.crmuserid
    property alias packid: content.packid
    property string orgcrmusername: ""
    property alias vlrecordcaption: content.vlrecordcaption
    property alias vlrecordcontent: content.vlrecordcontent
    property alias vlrecordexecutetime: content.vlrecordexecutetime
    property alias vlrecordaddress: content.vlrecordaddress
    property alias referlist: content.referlist
    property alias enclosurelist: content.enclosurelist

    objectName: "orgCrmVisitingClientsRecordView"
    title: "客户记录-%1".arg(orgcrmusername)
    width: 500
    height: 620
    color: "white"
    flags: Qt.Window

    function reload() { content.reload() }

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRecvOrgCrmMsgInfo() { content.reload() }
        // unpaired: a push of a change of the record shown (named by its packid), whoever made it:
        // the window closes.
        function onRecvOrgCrmMsgResult(packId) { if (packId === view.packid) view.close() }
    }
    Connections {
        target: typeof systemtrayicon === "undefined" ? null : systemtrayicon
        ignoreUnknownSignals: true
        function onLogout() { view.close() }
    }

    onClosing: view.destroy()

    OrgCrmMsgInfoView {
        id: content
        anchors.fill: parent
        inWindow: true
    }
}
