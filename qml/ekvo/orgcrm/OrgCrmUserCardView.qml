import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The customer card: name, company and job, mobile, address and labels of a customer, "编辑资料"
// to edit it (offered to its creator only: the service refuses anyone else), and its visit
// records. It shows the customer as stored: after a change, and after a refused change once the
// service's customer is back. Registered in the card registry under the customer's id while open.
FramelessWindow {
    id: card

    property string crmuserid: ""
    property var customer: ({})
    property bool mayChange: false

    objectName: "orgCrmUserCardView"
    title: "客户-%1".arg(customer.crmusername || "")
    width: 460
    height: 640
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnSetting: false

    onBtnMinClicked: card.showMinimized()
    onBtnCloseClicked: card.closeCard()

    function closeCard() {
        crmcardwindowmanager.remove(crmuserid, card)
        card.destroy()
    }

    function reload() {
        customer = orgcrmrelatedcontroller.getOrgCrmUserInfoByUserId(crmuserid)
        mayChange = orgcrmrelatedcontroller.mayChangeCustomer(crmuserid)
    }

    function joined(first, second) {
        return first && second ? first + "|" + second : (first || second || "")
    }

    Component.onCompleted: {
        reload()
        crmcardwindowmanager.insert(crmuserid, card)
    }

    // The customer is the organisation's: the card goes with the account that opened it.
    Connections {
        target: typeof systemtrayicon === "undefined" ? null : systemtrayicon
        ignoreUnknownSignals: true
        function onLogout() { card.closeCard() }
    }

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRecvEditOrgCrmUserResult() { card.reload() }
        // unpaired: a list refresh: the view reads its models again.
        function onRecvOrgCrmUserLabelInfo(variant) { card.reload() }
        // unpaired: a list refresh: the view reads its models again.
        function onEditOrgCrmUserRefused(crmuserid, text) { card.reload() }
        // unpaired: a list refresh: the view reads its models again.
        function onCustomersChanged() { card.reload() }
    }

    Column {
        id: details
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 10
        Label {
            objectName: "crmCardName"
            text: card.customer.crmusername || ""
            textFormat: Text.PlainText
            font.pixelSize: 18
        }
        Repeater {
            model: [
                { "name": "crmCardCompany", "caption": "", "value": card.joined(card.customer.company, card.customer.job) },
                { "name": "crmCardPhone", "caption": "手机：", "value": card.customer.phone || "" },
                { "name": "crmCardAddress", "caption": "地址：", "value": card.customer.address || "" },
                { "name": "crmCardLabels", "caption": "标签：", "value": card.customer.crmuserlabel || "" }
            ]
            delegate: Label {
                objectName: modelData.name
                visible: modelData.value.length > 0
                width: 380
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData.caption + modelData.value
            }
        }
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: details.bottom; margins: 16
                  bottom: editButton.visible ? editButton.top : parent.bottom }
        contentHeight: records.height
        clip: true
        ScrollBar.vertical: ScrollBar {}
        OrgCrmUserRecordList {
            id: records
            width: parent.width
            crmuserid: card.crmuserid
            crmusername: card.customer.crmusername || ""
            customer: card.customer
        }
    }
    Button {
        id: editButton
        objectName: "crmCardEdit"
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        visible: card.mayChange
        text: "编辑资料"
        // The root's editor, which lives on its own: closing the card leaves the edit open.
        onClicked: root.orgCrmUserEditor().openEdit(card.crmuserid)
    }
}
