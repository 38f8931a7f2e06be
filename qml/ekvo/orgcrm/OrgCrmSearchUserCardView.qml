import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The business card of a search entry; "添加客户" makes it a customer and opens its card.
FramelessWindow {
    id: card

    property var person: ({})

    objectName: "orgCrmSearchUserCardView"
    title: (person.linkman || "") + "的名片"
    width: 340
    height: 300
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    stretchable: false
    btnMax: false
    btnMin: false
    btnSetting: false

    onBtnCloseClicked: card.destroy()

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 8
        Repeater {
            model: [ ["单位：", card.person.orgname], ["地址：", card.person.orgaddress], ["职位：", card.person.orgjob],
                     ["手机：", card.person.phone], ["电话：", card.person.tel] ]
            delegate: Label {
                width: 300
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData[0] + (modelData[1] || "")
            }
        }
    }
    Button {
        objectName: "crmSearchCardAdd"
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        text: "添加客户"
        onClicked: {
            var map = { "edittype": 0, "name": card.person.linkman || "",
                        "userid": orgcrmrelatedcontroller.createNewPickId(), "phone": card.person.phone || "",
                        "job": card.person.orgtrade || "", "usertype": 1, "order": 0,
                        "address": card.person.orgaddress || "", "company": card.person.orgname || "", "tel": "",
                        "email": "", "remark": "", "qq": "", "gender": "", "editlabel": false, "editshareuser": false }
            if (orgcrmrelatedcontroller.judgeOrgCrmExistUser(map)) {
                alert.show("该客户已添加！")
                return
            }
            orgcrmrelatedcontroller.editOrgCrmUserInfo(map)
            orgcrmrelatedcontroller.openOrgCrmUserCardView(map.userid)
            alert.show("客户添加成功！")
        }
    }
    Alert { id: alert }
}
