import QtQuick 2.15

// One day of an alert view: the day's header and its notices of one group (0 work, 2 customer),
// newest first, filled when created. A row deleted through the context menu leaves the list
// here; rowOpened(notice) on a double click.
Column {
    id: section

    property string date: ""
    property int group: 0
    property Component rowDelegate

    signal rowOpened(var notice)

    function fill() {
        notices.clear()
        var list = systemnotifypushcontroller.getSysNotifyListByDate(group, date)
        for (var i = 0; i < list.length; ++i) {
            var n = list[i]
            notices.append({ "id": n.id, "read": n.read, "category": n.category, "createekid": n.createekid,
                             "objectid": n.objectid, "caption": n.content, "workcontent": n.caption,
                             "editdate": n.editdate, "usertype": n.usertype, "msgid": n.packid,
                             "crmusername": n.crmusername })
        }
    }

    function remove(nId) {
        for (var i = 0; i < notices.count; ++i) {
            if (notices.get(i).id === nId) {
                systemnotifypushcontroller.delSysNotifyMsgById(nId)
                notices.remove(i)
                return
            }
        }
    }

    width: ListView.view ? ListView.view.width : 360

    ListModel { id: notices }

    Rectangle {
        width: parent.width
        height: 24
        color: "#f0f0f0"
        Text {
            objectName: "alertDay"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: section.date
            font.pixelSize: 12
            color: "#999999"
        }
    }
    ListView {
        id: rows
        width: parent.width
        height: notices.count * 60
        interactive: false
        model: notices
        delegate: section.rowDelegate
    }

    Connections {
        target: core
        // unpaired: a menu choice of the alert view, naming its row.
        function onDelWorkAlertMsg(nId) {
            if (section.group === 0)
                section.remove(nId)
        }
        // unpaired: a menu choice of the alert view, naming its row.
        function onDelOrgCrmAlertMsg(nId) {
            if (section.group === 2)
                section.remove(nId)
        }
    }

    Component.onCompleted: fill()
}
