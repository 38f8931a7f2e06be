import QtQuick 2.15
import QtQuick.Controls 2.15

// One search entry: contact, company and, in the nearby list, the distance; "添加" makes the
// entry a customer unless the register has it already, a click on the picture opens its card.
Rectangle {
    id: entry

    property var person: ({})
    property bool showDistance: false

    signal notice(string text)
    signal openCard(var person)

    width: parent ? parent.width : 300
    height: 52
    color: hover.containsMouse ? "#f2f6fb" : "transparent"

    function distanceText(metres) {
        var value = Number(metres)
        if (!showDistance || isNaN(value) || value >= 10000)
            return ""
        return value < 1000 ? "%1m".arg(Math.round(value)) : "%1km".arg(Math.round(value / 100) / 10)
    }

    function customer(addressKey) {
        return { "edittype": 0, "name": person.linkman || "", "userid": orgcrmrelatedcontroller.createNewPickId(),
                 "phone": person.phone || "", "job": person.orgtrade || "", "usertype": 1, "order": 0,
                 "address": person[addressKey] || "", "company": person.orgname || "", "tel": "", "email": "",
                 "remark": "", "qq": "", "gender": "", "editlabel": false, "editshareuser": false }
    }

    function add() {
        var map = customer("orgregion")
        if (orgcrmrelatedcontroller.judgeOrgCrmExistUser(map)) {
            notice("该客户已添加！")
            return
        }
        orgcrmrelatedcontroller.editOrgCrmUserInfo(map)
        notice("客户添加成功！")
    }

    MouseArea { id: hover; anchors.fill: parent; hoverEnabled: true }
    Rectangle {
        id: picture
        objectName: "crmSearchPicture_" + (entry.person.linkman || "")
        width: 36
        height: 36
        radius: 18
        color: "#7fa7d8"
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        Text {
            anchors.centerIn: parent
            text: (entry.person.linkman || "?").substring(0, 1)
            textFormat: Text.PlainText
            color: "white"
        }
        MouseArea { anchors.fill: parent; onClicked: entry.openCard(entry.person) }
    }
    Column {
        anchors { left: picture.right; leftMargin: 10; right: addButton.left; verticalCenter: parent.verticalCenter }
        Text {
            objectName: "crmSearchName"
            width: parent.width
            text: entry.person.linkman || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
        }
        Text {
            width: parent.width
            text: (entry.person.orgname || "") + (entry.distanceText(entry.person.distance).length > 0
                                                 ? "  " + entry.distanceText(entry.person.distance) : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#888888"
            font.pixelSize: 12
        }
    }
    Button {
        id: addButton
        objectName: "crmSearchAdd_" + (entry.person.linkman || "")
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: "添加"
        onClicked: entry.add()
    }
}
