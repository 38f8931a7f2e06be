import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "delegate/message/entrypictures.js" as Pictures
import "components"

// A colleague's card from the directory: picture, name, department, signature line, post, company,
// phones, mail and address; offers to chat with him and to send him the user's own card. An
// account the directory does not hold (no phone) has its card fetched from the service. The
// user's own card edits his signature line.
Window {
    id: cardView

    Shortcut {
        enabled: !signatureLine.editing
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(cardView.close)
    }

    property string ekid: ""
    property string orgid: ""
    // Its key in "cardwindowmanager", given by the opener.
    property string uniqueId: ""
    // The colleague's picture, also the window's icon.
    readonly property string path: Pictures.personPicture(ekid, orgid)
    // The colleague's row of the directory (getEmpByEkid), or the card the service sent for him.
    property var emp: ({})
    // The logged-in user: his own card offers nothing to send.
    property string ownEkid: ""
    readonly property bool own: ekid !== "" && ekid === ownEkid
    // The signature line shown; the own one follows the user's edits.
    property string signedText: emp.signed ? String(emp.signed) : ""

    signal chatAsked(string ekid, string name)

    objectName: "cardView"
    title: "名片 - " + (emp.name || ekid)
    width: 320
    height: 400
    color: "#ffffff"

    function showNotice(text) {
        notice.text = text
        noticeTimer.restart()
    }

    Component.onCompleted: {
        cardwindowmanager.insert(uniqueId, cardView)
        if (ekid !== "" && !emp.phone)
            cardcontroller.getOtherCard(Number(ekid), 0)
    }
    Component.onDestruction: cardwindowmanager.remove(uniqueId, cardView)

    Resource { id: skin }

    Rectangle {
        id: header
        width: parent.width
        height: 120
        color: skin.skinColor
        PersonPicture {
            id: picture
            objectName: "cardPicture"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 64
            height: 64
            sourceSize: Qt.size(128, 128)
            ekid: cardView.ekid
            orgid: cardView.orgid
        }
        Column {
            anchors.left: picture.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                objectName: "cardName"
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 18
                color: "#ffffff"
                text: cardView.emp.name || ""
            }
            Text {
                objectName: "cardDept"
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#ffffff"
                text: cardView.emp.deptname || ""
            }
            SignatureLine {
                id: signatureLine
                objectName: "cardSigned"
                width: parent.width
                editable: cardView.own
                signature: cardView.signedText
                onEdited: signAsked.ask(orgarchcontroller.editEmpSigned(text))
            }
        }
    }

    Column {
        id: fields
        anchors.top: header.bottom
        anchors.topMargin: 14
        x: 20
        width: parent.width - 40
        spacing: 10
        Repeater {
            model: [["职位", "post"], ["公司", "company"], ["手机", "phone"], ["电话", "tel"], ["邮箱", "email"],
                    ["地址", "address"]]
            Text {
                objectName: "cardField_" + modelData[1]
                width: fields.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#333333"
                text: modelData[0] + "：" + (cardView.emp[modelData[1]] || "")
            }
        }
    }

    Text {
        id: notice
        objectName: "cardNotice"
        visible: noticeTimer.running
        anchors.bottom: buttons.top
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#4a9a4a"
        Timer { id: noticeTimer; interval: 3000 }
    }

    Row {
        id: buttons
        visible: !cardView.own
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12
        Button {
            objectName: "cardChat"
            text: "发送消息"
            onClicked: cardView.chatAsked(cardView.ekid, cardView.emp.name || cardView.ekid)
        }
        Button {
            objectName: "cardSendOwn"
            text: "发送我的名片"
            onClicked: {
                if (onlinestatcontroller.getOnlineStat() !== 0) {
                    cardView.showNotice("您已处于离线状态，无法发送信息，请上线后再次尝试")
                    return
                }
                cardcontroller.sendOwnCard(cardView.ekid)
                cardView.showNotice("名片已发送")
            }
        }
    }

    Connections {
        target: cardcontroller
        // unpaired: a card read again or pushed; the view shows the one of its colleague.
        function onUpdateCard(varCard) {
            if (String(varCard.ekid) === cardView.ekid)
                cardView.emp = varCard
        }
    }
    Connections {
        target: orgarchcontroller
        enabled: cardView.own
        function onRecvEditEmpSignedResult(result, requestid) {
            if (signAsked.take(requestid) !== undefined)
                cardView.showNotice(signatureLine.resultText(result))
        }
        // unpaired: the own signature changed, wherever it was edited.
        function onChangedEmpSigned(strSigned) { cardView.signedText = strSigned }
    }
    PendingAnswers {
        id: signAsked
        // An answer that comes once the card is closed is told where the user is.
        handOverTexts: signatureLine.resultTexts
    }
}
