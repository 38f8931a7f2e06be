import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "../components"

// "申请加入": asks to join a circle found by search, with a verification text for its
// administrator; closes once the service took the request.
Window {
    id: applyView

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(applyView.close)
    }

    property string circleid: ""
    property string circlename: ""
    readonly property bool waiting: asked.waiting

    signal sent()

    objectName: "circleApplyView"
    title: "申请加入"
    width: 320
    height: 190
    color: "#ffffff"

    function open(id, name) {
        circleid = id
        circlename = name
        infoField.text = ""
        asked.clear()
        failure.text = ""
        show()
        raise()
        requestActivate()
        infoField.forceActiveFocus()
    }

    function send() {
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            failure.text = "您已处于离线状态，请上线后再次尝试"
            return
        }
        asked.ask(circleid)
        failure.text = ""
        circlecontroller.applyCircle({ "circleid": circleid, "authinfo": infoField.text })
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Text {
            objectName: "applyCircleName"
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#333333"
            text: applyView.circlename + "（" + applyView.circleid + "）"
        }
        TextField {
            id: infoField
            objectName: "applyInfo"
            width: parent.width
            placeholderText: "请输入验证信息"
            selectByMouse: true
            onAccepted: applyView.send()
        }
        Button {
            objectName: "applySend"
            anchors.right: parent.right
            enabled: !applyView.waiting
            text: "加入"
            onClicked: applyView.send()
        }
        Text {
            id: failure
            objectName: "applyFailure"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#e05050"
        }
    }

    PendingAnswers { id: asked }
    Connections {
        target: circlecontroller
        function onApplySendResult(answer) {
            if (asked.take(answer.circleid) === undefined)
                return
            if (answer.result === 0) {
                applyView.sent()
                applyView.close()
            } else {
                failure.text = "申请发送失败"
            }
        }
    }
}
