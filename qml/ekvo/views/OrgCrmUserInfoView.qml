import QtQuick 2.15
import QtQuick.Controls 2.15
import "../orgcrm"

// The work board's customer panel: the visit records of one customer as the customer card lists
// them, with "新建" and the quick records, without the card's window and customer data.
Item {
    id: panel

    property string crmuserid: ""
    property var customer: ({})

    objectName: "orgCrmUserInfoView"

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: records.height
        clip: true
        ScrollBar.vertical: ScrollBar {}
        OrgCrmUserRecordList {
            id: records
            width: parent.width
            crmuserid: panel.crmuserid
            crmusername: panel.customer.crmusername || ""
            customer: panel.customer
        }
    }
}
