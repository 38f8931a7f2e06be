import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"
import "../components/styles"
import "../delegate/fileshare"

// "传输列表": the uploads, the downloads and the records of the shared folders in three tabs.
// Closing only hides it; the cloud-disk window keeps it and shows it on the tab it needs.
FramelessWindow {
    id: window

    property var uploadModel: null
    property var downloadModel: null
    property var msgModel: null
    property alias currentTab: tabs.currentIndex

    function showTab(index) {
        tabs.currentIndex = index
        show()
        raise()
        requestActivate()
    }

    objectName: "fileTransShareView"
    title: qsTr("传输列表")
    width: 675
    height: 510
    minimumWidth: 675
    minimumHeight: 510
    maximumWidth: 675
    maximumHeight: 510
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false
    onBtnCloseClicked: hide()

    Resource { id: resource }

    TabBar {
        id: tabs
        objectName: "transferTabs"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        contentWidth: width
        background: Rectangle { color: resource.ruleLightColor }

        Repeater {
            model: [
                { name: "tabUploads", text: qsTr("正在上传") },
                { name: "tabDownloads", text: qsTr("正在下载") },
                { name: "tabRecords", text: qsTr("传输记录") }
            ]
            TabButton {
                id: tab
                objectName: modelData.name
                width: tabs.width / 3
                height: 36
                text: modelData.text
                contentItem: Text {
                    text: tab.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: tab.checked ? resource.skinColor : resource.textColor
                    font.pixelSize: 14
                }
                background: Rectangle {
                    color: tab.checked ? resource.normalColor : tab.hovered ? resource.hoverColor : resource.ruleLightColor
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 2
                        color: tab.checked ? resource.skinColor : resource.ruleColor
                    }
                }
            }
        }
    }

    StackLayout {
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        currentIndex: tabs.currentIndex
        FileTransShareDelegate {
            mode: 1
            fileModel: window.uploadModel
            onListEmptied: tabs.currentIndex = 2
        }
        FileTransShareDelegate {
            mode: 2
            fileModel: window.downloadModel
            onListEmptied: tabs.currentIndex = 2
        }
        FileTransShareMsgDelegate {
            msgModel: window.msgModel
            onNotice: notice.show(text)
            onReuploaded: tabs.currentIndex = 0
        }
    }

    Alert {
        id: notice
        objectName: "notice"
        timerInterval: 2000
    }
}
