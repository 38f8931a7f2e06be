import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The dial pad: a number typed or tapped opens the chat (发消息) or a call (拨打) with its account,
// directly for an account number, through the directory (or the service) for a mobile number.
Item {
    id: dialPad

    property string orgid: ""

    signal openChat(string ekid, string name)
    signal openCall(string ekid, string name)
    signal alert(string text)

    function reach(ekid, call) {
        var name = core.getNameByEkid(ekid, orgid)
        if (call)
            openCall(ekid, name)
        else
            openChat(ekid, name)
    }

    // The chat, or the call, with the number typed.
    function dial(call) {
        var number = dialInput.text
        if (number === "") {
            alert("号码不能为空")
            return
        }
        switch (dialpadcontroller.getInputType(number)) {
        case 0:
            reach(number, call)
            break
        case 1:
            var ekid = core.getEkidbyPhone(number, orgid)
            if (ekid !== "") {
                reach(ekid, call)
            } else {
                asked.ask(number, call)
                core.getUserState(number)
            }
            break
        default:
            alert("号码格式不对")
        }
    }

    // The mobile numbers asked of the service, waiting for their accounts, each keeping whether a
    // call was wanted rather than a message.
    PendingAnswers { id: asked }
    Connections {
        target: core
        function onRecvUserState(answer) {
            var call = asked.take(answer.phone)
            if (call === undefined)
                return
            if (answer.ekid)
                dialPad.reach(answer.ekid, call)
            else
                dialPad.alert("该号码不是EK用户")
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 10

        TextField {
            id: dialInput
            objectName: "dialInput"
            width: 220
            height: 36
            font.pixelSize: 18
            horizontalAlignment: TextInput.AlignHCenter
            placeholderText: "EK号或手机号"
            validator: RegularExpressionValidator { regularExpression: /[0-9+]*/ }
            Keys.onReturnPressed: dialPad.dial(false)
        }
        Grid {
            columns: 3
            spacing: 8
            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "+", "0", "←"]
                Button {
                    objectName: "dialKey_" + index
                    width: 68
                    height: 40
                    font.pixelSize: 16
                    text: modelData
                    function tap() {
                        if (modelData === "←")
                            dialInput.text = dialInput.text.slice(0, -1)
                        else
                            dialInput.text += modelData
                    }
                    // The second of two quick taps comes as a double click, with no click of its own.
                    onClicked: tap()
                    onDoubleClicked: tap()
                }
            }
        }
        Row {
            spacing: 8
            Button {
                objectName: "dialCallButton"
                width: 106
                height: 36
                text: "拨打"
                onClicked: dialPad.dial(true)
            }
            Button {
                objectName: "dialMessageButton"
                width: 106
                height: 36
                text: "发消息"
                onClicked: dialPad.dial(false)
            }
        }
    }
}
