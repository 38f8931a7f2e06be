import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// The settings window: starting with the desktop session and the folder of received files on the
// first tab, the update check on "软件更新". Every box shows the stored value whenever the window
// is shown and writes its own change at once.
FramelessWindow {
    id: settingView
    objectName: "settingView"
    title: "设置"
    width: 480
    height: 376
    minimumWidth: 360
    minimumHeight: 296
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMax: false

    onBtnCloseClicked: settingView.hide()
    onBtnMinClicked: settingView.showMinimized()

    // A new default folder for received files, kept only when a file can be made in it.
    function chooseDefaultDir() {
        var chosen = core.chooseFolder(String(settings.getValue("defaultdir", "filetranspath", "")))
        if (chosen.length === 0)
            return
        if (core.setDefaultDir(String(chosen[0])) === "nofile")
            notice.show("选择的目录不能创建文件，请重新选择目录")
        refresh()
    }

    // A stored truth value comes back as the text "true" or "false"; an absent one counts as on.
    function storedOn(key, group) {
        return String(settings.getValue(key, group, "true")) === "true"
    }

    function refresh() {
        autoStartBox.checked = settings.getValue("autoStart") === true
        autoUpdateBox.checked = storedOn("autoUpdate", "Settings")
        // The configured folder, or the default that its first use keeps.
        var folder = settings.getValue("defaultdir", "filetranspath", "")
        defaultDirText.text = folder ? decodeURIComponent(String(folder).replace(/^file:\/\//, "")) : core.getDefaultDir()
    }

    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: refresh()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settingTabs"
            Layout.fillWidth: true
            BarTabButton {
                objectName: "basicTab"
                text: "基本设置"
            }
            BarTabButton {
                objectName: "updateTab"
                text: "软件更新"
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            currentIndex: tabs.currentIndex

            ColumnLayout {
                spacing: 12
                CheckBox {
                    id: autoStartBox
                    objectName: "autoStartBox"
                    text: "开机自动启动"
                    onClicked: settings.setValue(checked, "autoStart")
                }
                Label {
                    text: "文件默认保存位置"
                    color: "#333333"
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        id: defaultDirText
                        objectName: "defaultDirText"
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        color: "#666666"
                    }
                    Button {
                        objectName: "chooseDefaultDirButton"
                        text: "更改"
                        onClicked: settingView.chooseDefaultDir()
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            ColumnLayout {
                spacing: 12
                Label {
                    objectName: "versionText"
                    text: "当前版本：" + Qt.application.version
                    textFormat: Text.PlainText
                    color: "#333333"
                }
                CheckBox {
                    id: autoUpdateBox
                    objectName: "autoUpdateBox"
                    text: "软件启动时检查更新"
                    onClicked: settings.setValue(checked ? "true" : "false", "autoUpdate", "Settings")
                }
                Button {
                    objectName: "checkUpdateButton"
                    text: "检查更新"
                    onClicked: updater.checkUpdate(false)
                }
                Item {
                    Layout.fillHeight: true
                }
            }
        }
    }

    NoticeBox { id: notice }
}
