import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// "网络设置": the log-in server's address and port. "恢复默认" fills in the default server and
// port 4666; "确定" keeps a valid address in the configuration and gives it to the library.
FramelessWindow {
    id: view
    objectName: "networkSettingView"
    title: "网络设置"
    width: 360
    height: 240
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: view.hide()

    function refresh() {
        var current = loginController.serverAddress()
        addressField.text = current.address || ""
        portField.text = String(current.port || 4666)
    }

    function accept() {
        var address = addressField.text.trim()
        if (!uitls.regExpForDomainName(address) && !uitls.regExpForIP(address)) {
            notice.show("请输入正确的地址")
            return
        }
        var port = Number(portField.text)
        settings.setValue(address, "address", "login")
        settings.setValue(String(port), "port", "login")
        loginController.setServerAddress(address, port)
        view.close()
    }

    ColumnLayout {
        anchors { fill: parent; margins: 20 }
        spacing: 12

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 10
            rowSpacing: 14
            Label {
                text: "服务器地址"
                color: "#333333"
            }
            TextField {
                id: addressField
                objectName: "serverAddressField"
                Layout.fillWidth: true
                selectByMouse: true
            }
            Label {
                text: "服务器端口"
                color: "#333333"
            }
            TextField {
                id: portField
                objectName: "serverPortField"
                Layout.fillWidth: true
                selectByMouse: true
                validator: IntValidator { bottom: 0; top: 65535 }
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "restoreDefaultButton"
                text: "恢复默认"
                onClicked: {
                    addressField.text = loginController.getDefaultServerAddress()
                    portField.text = "4666"
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "okButton"
                text: "确定"
                onClicked: view.accept()
            }
            Button {
                objectName: "cancelButton"
                text: "取消"
                onClicked: view.close()
            }
        }
    }

    NoticeBox { id: notice }
}
