import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "../components"

// "验证信息": the join requests to the user's circles and the circle notices, newest first; a
// waiting request is agreed or refused here, only while on line: the answer is kept as given at
// once, and one that cannot reach the service would stay so. Made on demand, destroyed when
// closed.
Window {
    id: view

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(view.close)
    }
    objectName: "circleAuthView"

    property var authModel: null

    width: 600
    height: 450
    title: "验证信息"
    color: "#f4f6f8"

    function showNotice(text) {
        notice.text = text
        noticeBox.visible = true
        noticeTimer.restart()
    }

    // reply: 0 agree, 1 refuse.
    function answer(row, reply) {
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            showNotice("您已处于离线状态，请上线后再次尝试")
            return
        }
        asked.ask(row.circleid)
        circlecontroller.applyCircleReply({ "id": row.id, "circleid": row.circleid, "toekid": row.ekid, "reply": reply })
    }

    function open() {
        authModel = circlecontroller.getAuthMsgModel()
        circlecontroller.readAuthMsg()
        windowcontroller.setCircleAuthWindow(view)
        show()
        raise()
        requestActivate()
    }

    Text {
        objectName: "authEmpty"
        anchors.centerIn: parent
        visible: list.count === 0
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: "#999999"
        text: "暂无验证消息"
    }

    ListView {
        id: list
        objectName: "authList"
        anchors.fill: parent
        anchors.margins: 10
        clip: true
        spacing: 6
        model: view.authModel
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            objectName: "authRow_" + model.id
            width: ListView.view.width
            height: lines.implicitHeight + 16
            color: "#ffffff"
            border.color: "#dde6ec"
            Column {
                id: lines
                x: 10
                y: 8
                width: parent.width - 200
                spacing: 6
                Text {
                    objectName: "authName"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#333333"
                    text: String(model.extrainfo || "").split(":")[0] + "  " + (model.senddate || "")
                }
                // The circle the request is for.
                Text {
                    objectName: "authCircle"
                    width: parent.width
                    visible: text !== ""
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#3a8ee6"
                    text: model.circlename ? "群组: " + model.circlename : ""
                }
                Text {
                    objectName: "authInfo"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#666666"
                    text: "验证消息:" + (model.authinfo || "")
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                visible: model.authstate === 0
                Button {
                    objectName: "authAgree_" + model.id
                    text: "同意"
                    onClicked: view.answer(model, 0)
                }
                Button {
                    objectName: "authRefuse_" + model.id
                    text: "拒绝"
                    onClicked: view.answer(model, 1)
                }
            }
            Text {
                objectName: "authState_" + model.id
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: model.authstate === 1 || model.authstate === 2
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#888888"
                text: model.authstate === 1 ? "已同意" : "已拒绝"
            }
        }
    }

    Rectangle {
        id: noticeBox
        visible: false
        anchors.centerIn: parent
        width: notice.width + 24
        height: 32
        radius: 4
        color: "#cc333333"
        Text {
            id: notice
            objectName: "authNotice"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#ffffff"
        }
        Timer {
            id: noticeTimer
            interval: 2500
            onTriggered: noticeBox.visible = false
        }
    }

    // Replies answer in the order sent, naming their circle.
    PendingAnswers { id: asked }
    Connections {
        target: circlecontroller
        // A refused answer puts its request back to waiting: the list is read again either way.
        function onApplyReplyResult(result) {
            view.authModel = circlecontroller.getAuthMsgModel()
            if (asked.take(result.circleid) !== undefined)
                view.showNotice(result.result === 0 ? "处理成功" : "处理失败")
        }
    }

    onClosing: {
        windowcontroller.destroyCircleAuthWindow()
        authModel = null
        circlecontroller.delAuthMsgModel()
        view.destroy()
    }
}
