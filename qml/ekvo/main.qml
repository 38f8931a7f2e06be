import QtQuick 2.15
import QtQuick.Window 2.15

// Root of the QML interface, loaded in both interfaces: the notice of a second start shows in
// both, the log-in window only in the QML interface.
Item {
    id: root

    Window {
        id: startAgainNotice
        objectName: "startAgainNotice"
        title: "Ekvo"
        flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
        width: 260
        height: 70
        x: (Screen.width - width) / 2
        y: (Screen.height - height) / 2
        color: "#ffffff"

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: "#54b3e1"
        }
        Text {
            anchors.centerIn: parent
            text: "Ekvo企业版已经在运行"
            font.pixelSize: 14
            color: "#333333"
        }
        Timer {
            id: noticeTimer
            interval: 1000
            onTriggered: startAgainNotice.visible = false
        }
    }

    Window {
        id: loginWindow
        objectName: "loginView"
        title: "Ekvo"
        flags: Qt.FramelessWindowHint | Qt.Window
        width: 280
        height: Math.min(620, Screen.height * 0.8)
        x: Screen.width * 0.7
        y: (Screen.height - height) / 2
        color: "#54b3e1"

        Text {
            anchors.centerIn: parent
            text: "Ekvo企业版"
            font.pixelSize: 24
            color: "#ffffff"
        }
        Text {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            text: "×"
            font.pixelSize: 20
            color: "#ffffff"
            MouseArea {
                anchors.fill: parent
                onClicked: systemtrayicon.slot_onQuit()
            }
        }
    }

    Connections {
        target: systemtrayicon
        function onWarnStartAgain() {
            startAgainNotice.show()
            noticeTimer.restart()
        }
    }

    Component.onCompleted: {
        if (!orgarchcontroller.getIsWidgetType()) {
            windowcontroller.setLoginWindow(loginWindow)
            loginWindow.show()
        }
    }
}
