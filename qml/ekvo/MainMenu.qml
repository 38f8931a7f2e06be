import QtQuick 2.15
import QtQuick.Controls 2.15

// The main view's own menu, for desktops without a tray: the tray's settings, about, log-out and
// quit, doing what the tray's entries do.
Menu {
    objectName: "mainMenu"

    MenuItem {
        objectName: "mainMenuSettings"
        text: "设置"
        onTriggered: systemtrayicon.openSettingWindow()
    }
    MenuItem {
        objectName: "mainMenuAbout"
        text: "关于"
        onTriggered: systemtrayicon.openAboutWindow()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "mainMenuLogout"
        text: "注销"
        onTriggered: systemtrayicon.slot_onLogout()
    }
    MenuItem {
        objectName: "mainMenuQuit"
        text: "退出"
        onTriggered: systemtrayicon.slot_onQuit()
    }
}
