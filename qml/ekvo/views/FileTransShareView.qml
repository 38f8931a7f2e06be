import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "../delegate/fileshare"

// "传输列表": the uploads, the downloads and the records of the shared folders in three tabs.
// Closing only hides it; the cloud-disk window keeps it and shows it on the tab it needs.
Window {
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
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    onClosing: {
        close.accepted = false
        hide()
    }

    TabBar {
        id: tabs
        objectName: "transferTabs"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        contentWidth: width
        TabButton { objectName: "tabUploads"; width: tabs.width / 3; text: qsTr("正在上传") }
        TabButton { objectName: "tabDownloads"; width: tabs.width / 3; text: qsTr("正在下载") }
        TabButton { objectName: "tabRecords"; width: tabs.width / 3; text: qsTr("传输记录") }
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
        }
    }

    Rectangle {
        id: notice
        objectName: "notice"

        function show(text) {
            noticeText.text = text
            visible = true
            hold.restart()
        }

        visible: false
        anchors.centerIn: parent
        width: noticeText.implicitWidth + 40
        height: noticeText.implicitHeight + 24
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.8)
        Text {
            id: noticeText
            objectName: "noticeText"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
        }
        Timer {
            id: hold
            interval: 2000
            onTriggered: notice.visible = false
        }
    }
}
