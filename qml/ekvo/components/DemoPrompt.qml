import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

// What a demo account gets for an action closed to it: the invitation to register. "注册" logs
// out, which opens the registration window filled in with the demo user.
FramelessWindow {
    id: prompt
    objectName: "demoPrompt"
    title: "提示"
    width: 320
    height: 37 + content.implicitHeight + 36
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: prompt.hide()

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 18 }
        spacing: 14
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "如需体验更多功能，点击此处注册正式用户"
            textFormat: Text.PlainText
            color: "#333333"
        }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "registerButton"
                text: "注册"
                onClicked: {
                    prompt.close()
                    systemtrayicon.slot_onLogout()
                }
            }
            Button {
                text: "取消"
                onClicked: prompt.close()
            }
        }
    }
}
