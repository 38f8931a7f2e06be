import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// The about window: the program's name, version, the library's ("libraryversion") and build information ("buildinfo").
FramelessWindow {
    id: aboutView
    objectName: "aboutView"
    title: "关于"
    width: 320
    height: 240
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    onBtnCloseClicked: aboutView.hide()

    // Return presses 关闭, the window's one button.
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: Qt.callLater(aboutView.close)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        Label {
            objectName: "programName"
            text: "Ekvo企业版"
            textFormat: Text.PlainText
            font.pixelSize: 20
            color: "#222222"
        }
        Label {
            objectName: "versionText"
            text: "版本：" + Qt.application.version
            textFormat: Text.PlainText
            color: "#333333"
        }
        Label {
            objectName: "libraryVersionText"
            text: "通信库：" + (typeof libraryversion !== "undefined" ? libraryversion : "")
            textFormat: Text.PlainText
            color: "#666666"
        }
        Label {
            objectName: "buildText"
            text: typeof buildinfo !== "undefined" ? String(buildinfo).trim() : ""
            textFormat: Text.PlainText
            color: "#666666"
        }
        Item {
            Layout.fillHeight: true
        }
        Button {
            objectName: "closeButton"
            Layout.alignment: Qt.AlignRight
            text: "关闭"
            onClicked: aboutView.close()
        }
    }
}
