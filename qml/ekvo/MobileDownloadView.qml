import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// "移动端下载": the address on the deployment's web site where the mobile client is downloaded,
// to open in the browser or to copy into the phone's.
FramelessWindow {
    id: view
    objectName: "mobileDownloadView"
    title: "移动端下载"
    width: 400
    height: 220
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    // Read once: the tray ends before the windows at quit.
    property string address: ""

    Component.onCompleted: address = systemtrayicon.mobileDownloadUrl()

    onBtnCloseClicked: view.hide()

    ColumnLayout {
        anchors { fill: parent; margins: 20 }
        spacing: 12

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "在手机浏览器中打开下面的地址，下载并安装Ekvo企业版移动端："
            textFormat: Text.PlainText
            color: "#333333"
        }
        TextField {
            id: addressField
            objectName: "mobileDownloadAddress"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            text: view.address
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "copyAddressButton"
                text: "复制地址"
                onClicked: {
                    addressField.selectAll()
                    addressField.copy()
                    addressField.deselect()
                    notice.show("地址已复制")
                }
            }
            Button {
                objectName: "openAddressButton"
                text: "在浏览器中打开"
                onClicked: Qt.openUrlExternally(view.address)
            }
        }
    }

    NoticeBox { id: notice }
}
