import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "delegate/message/entrypictures.js" as Pictures
import "components"

// The tray pop-up of unread entries: picture, caption, circle number and unread count per row.
// A click opens the entry; "忽略全部" marks everything read, "查看全部" opens every entry.
// The tray icon places and shows it; it hides whenever its row count changes.
Window {
    id: tooltip
    objectName: "tooltipWindow"

    property var listModel: typeof unreadmessagelistmodel !== "undefined" ? unreadmessagelistmodel : null
    // The logged-in organisation, for the colleagues' pictures.
    property string orgid: ""

    signal openChatView(string ekid, string caption, string uuid)
    signal openCircleChatView(string circleid, string caption, int circletype, bool isadmin)
    signal openCircleAuthView()
    signal openNotificationView(bool send)
    signal openWorkAlertView()
    signal openOrgCrmAlertView()

    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
    title: "消息提醒"
    width: 260
    height: list.height + 60
    color: "#ffffff"

    // After the caption, in grey: a colleague's account number, a circle's number (also for its
    // join requests); nothing for notifications, and no such text for the other kinds.
    function idText(type, extra) {
        if (type === 0)
            return "(" + extra.ekid + ")"
        if (type === 1 || type === 2)
            return "(" + extra.circleid + ")"
        return ""
    }

    function open(type, caption, extra) {
        switch (type) {
        case 0: openChatView(extra.ekid, caption, extra.uuid); break
        case 1: openCircleChatView(extra.circleid, caption, extra.circletype, extra.isadmin); break
        case 2: openCircleAuthView(); break
        case 3: core.openNotificationView(false); break
        case 4: core.openWorkAlertView(); break
        case 5: core.openOrgCrmAlertView(); break
        default: break
        }
    }

    function ignoreAll() {
        if (typeof messagelistcontroller !== "undefined")
            messagelistcontroller.readMsgRecord()
        if (typeof circlecontroller !== "undefined")
            circlecontroller.readCircleMsg()
        if (typeof notificationcontroller !== "undefined")
            notificationcontroller.readNotificationMsg()
        if (typeof systemnotifypushcontroller !== "undefined")
            systemnotifypushcontroller.readSysNotifyMsgRecord()
        if (typeof circlecontroller !== "undefined")
            circlecontroller.readAuthMsg()
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: "#c9d6e4"
    }

    Text {
        x: 10
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: "消息提醒"
        font.pixelSize: 13
        color: "#333333"
    }

    Text {
        objectName: "settingButton"
        anchors.right: parent.right
        anchors.rightMargin: 34
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: "⚙"
        font.pixelSize: 14
        color: "#999999"
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (typeof systemtrayicon !== "undefined")
                    systemtrayicon.slot_onOpenMainWindow()
            }
        }
    }

    Text {
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.rightMargin: 10
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: "×"
        font.pixelSize: 16
        color: "#999999"
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (typeof systemtrayicon !== "undefined")
                    systemtrayicon.stopRemind()
                else
                    tooltip.hide()
            }
        }
    }

    ListView {
        id: list
        objectName: "unreadList"
        y: 30
        width: parent.width
        height: Math.min(count * 32, 160)
        clip: true
        model: tooltip.listModel
        ScrollBar.vertical: ScrollBar {}
        onCountChanged: tooltip.hide()

        delegate: Rectangle {
            objectName: "conversation_" + model.key
            readonly property string idPart: tooltip.idText(model.type, model.extra)
            width: ListView.view.width
            height: 32
            color: rowMouse.containsMouse ? "#eef3fa" : "transparent"

            PersonPicture {
                id: picture
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                ekid: model.type === 0 && model.extra && model.extra.ekid ? String(model.extra.ekid) : ""
                orgid: tooltip.orgid
                otherSource: Pictures.pictureOf(model.type, model.extra, tooltip.orgid)
                fillMode: Image.PreserveAspectFit
            }
            Text {
                id: captionText
                objectName: "caption"
                anchors.left: picture.right
                anchors.leftMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, unreadText.x - 6 - x - (idLabel.visible ? idLabel.implicitWidth + 4 : 0))
                text: model.caption
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#333333"
                elide: Text.ElideRight
            }
            Text {
                id: idLabel
                objectName: "idText"
                visible: model.type <= 3
                anchors.left: captionText.right
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: idPart
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#666666"
            }
            Text {
                id: unreadText
                objectName: "unread"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: model.type !== 6
                text: "(" + model.unread + ")"
                font.pixelSize: 12
                color: "#f04134"
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: tooltip.open(model.type, model.caption, model.extra)
            }
        }
    }

    // The links keep below the rows, also while the window grows to the rows' height: the
    // window system sizes it later, and links on its old bottom would lie over a row.
    Text {
        objectName: "ignoreAll"
        anchors.left: parent.left
        anchors.leftMargin: 5
        y: list.y + list.height + 1
        height: 26
        verticalAlignment: Text.AlignVCenter
        text: "忽略全部"
        font.pixelSize: 12
        color: "#54b3e1"
        MouseArea {
            anchors.fill: parent
            onClicked: tooltip.ignoreAll()
        }
    }
    Row {
        y: list.y + list.height - 2
        anchors.right: parent.right
        anchors.rightMargin: 10
        height: 32
        spacing: 16

        Text {
            objectName: "viewAll"
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: "查看全部"
            font.pixelSize: 12
            color: "#54b3e1"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (typeof core !== "undefined")
                        core.openAllWindow()
                }
            }
        }
    }
}
