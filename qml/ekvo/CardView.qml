import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// A colleague's card from the stored directory: picture, name and the seven details, and
// "发送消息" for anyone but the user himself. One window per account, kept in the card registry
// while it is open; closing destroys it.
FramelessWindow {
    id: card
    objectName: "cardView"

    property string ekid: ""
    property string orgid: ""
    property string ownEkid: ""
    readonly property var person: orgarchcontroller.getEmpByEkid(Number(orgid), ekid)

    title: "名片"
    width: 340
    height: 420
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: card.destroy()
    Component.onCompleted: cardwindowmanager.insert(ekid, card)
    Component.onDestruction: cardwindowmanager.remove(ekid, card)

    ColumnLayout {
        anchors { fill: parent; margins: 20 }
        spacing: 10

        Image {
            objectName: "cardPicture"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 70
            Layout.preferredHeight: 70
            fillMode: Image.PreserveAspectCrop
            source: userpiccontroller.getUserPic(card.ekid, card.orgid, "qml")
        }
        Label {
            objectName: "cardName"
            Layout.alignment: Qt.AlignHCenter
            text: card.person.name || ""
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            color: "#333333"
        }
        GridLayout {
            Layout.alignment: Qt.AlignHCenter
            columns: 2
            rowSpacing: 8
            columnSpacing: 8
            Repeater {
                model: [ { "caption": "单位：", "key": "company" }, { "caption": "部门：", "key": "deptname" },
                         { "caption": "职位：", "key": "post" }, { "caption": "手机：", "key": "phone" },
                         { "caption": "电话：", "key": "tel" }, { "caption": "邮箱：", "key": "email" },
                         { "caption": "地址：", "key": "address" } ]
                delegate: Label {
                    Layout.row: index
                    Layout.column: 0
                    text: modelData.caption
                    textFormat: Text.PlainText
                    color: "#666666"
                }
            }
            Repeater {
                model: [ "company", "deptname", "post", "phone", "tel", "email", "address" ]
                delegate: Label {
                    objectName: "cardValue_" + modelData
                    Layout.row: index
                    Layout.column: 1
                    Layout.maximumWidth: 220
                    elide: Text.ElideRight
                    text: card.person[modelData] !== undefined ? String(card.person[modelData]) : ""
                    textFormat: Text.PlainText
                    color: "#333333"
                }
            }
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "cardSendButton"
            Layout.alignment: Qt.AlignHCenter
            visible: card.ekid !== card.ownEkid
            text: "发送消息"
            onClicked: {
                root.openChatView(card.ekid, card.person.name || card.ekid, "")
                card.close()
            }
        }
    }
}
