import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// "我的手机" while the user's phone is not logged in: how to bring it in, and the mobile client's
// download. As soon as a phone of the account comes on line the window closes; its own row in the
// device group then opens the chat with it.
FramelessWindow {
    id: view
    objectName: "myPhoneWindow"
    title: "我的手机"
    width: 360
    height: 260
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: view.hide()

    ColumnLayout {
        anchors { fill: parent; margins: 20 }
        spacing: 12

        Label {
            objectName: "phoneState"
            text: "手机未登录"
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: "#333333"
        }
        Label {
            objectName: "phoneNumber"
            visible: root.loginphone !== ""
            text: "手机号：" + root.loginphone
            textFormat: Text.PlainText
            color: "#666666"
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "在手机上用同一帐号登录Ekvo企业版后，即可在电脑和手机之间互传消息和文件。"
            textFormat: Text.PlainText
            color: "#666666"
        }
        HyperLink {
            objectName: "mobileDownloadLink"
            text: "下载手机客户端"
            onClicked: systemtrayicon.openMobileDownloadWindow()
        }
        Item { Layout.fillHeight: true }
        Button {
            Layout.alignment: Qt.AlignRight
            text: "关闭"
            onClicked: view.close()
        }
    }

    Connections {
        target: orgarchcontroller
        // unpaired: a push of the service, shown where it belongs.
        function onDeviceOnLine() { view.close() }
    }
}
