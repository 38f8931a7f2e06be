import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// The capture view: the screen as it was when the capture started, frozen, over the whole screen.
// The user drags a rectangle; "发送" (or a double click) writes it to a file and hands the file on,
// "保存" writes it where the user chooses, "取消" (or Escape) ends without anything.
Window {
    id: shot

    // "image://screen/<time>": a new id for each capture, so the screen is grabbed again.
    property alias source: background.source
    readonly property bool chosen: selection.width > 2 && selection.height > 2

    signal btnOkClicked(var fileUrls)

    objectName: "screenShotView"
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
    x: Screen.virtualX
    y: Screen.virtualY
    width: Screen.width
    height: Screen.height
    color: "#000000"

    function reset() {
        selection.x = 0
        selection.y = 0
        selection.width = 0
        selection.height = 0
    }

    function finish() {
        if (!chosen)
            return
        var urls = screenshotcontroller.saveScreenShot(selection.x, selection.y, selection.width, selection.height)
        hide()
        btnOkClicked(urls)
    }

    // The capture goes before the dialog asks: it stays on top of every window and would hide the
    // dialog, which holds the program until it is answered.
    function saveAs() {
        if (!chosen)
            return
        var part = Qt.rect(selection.x, selection.y, selection.width, selection.height)
        hide()
        var path = screenshotcontroller.chooseDir()
        if (path !== "")
            screenshotcontroller.saveScreenShot(part.x, part.y, part.width, part.height, "file:///" + path)
    }

    onVisibleChanged: if (!visible) reset()

    Image {
        id: background
        objectName: "shotBackground"
        anchors.fill: parent
        cache: false
        fillMode: Image.Stretch
    }

    // The screen outside the rectangle is dimmed.
    Rectangle { anchors.fill: parent; color: "#66000000"; visible: !shot.chosen }

    Rectangle {
        id: selection
        objectName: "shotSelection"
        color: "transparent"
        border.color: "#1e9be8"
        border.width: 2
    }

    Text {
        objectName: "shotSize"
        visible: shot.chosen
        x: selection.x
        y: Math.max(0, selection.y - 20)
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#ffffff"
        text: selection.width + " × " + selection.height
    }

    Text {
        visible: !shot.chosen
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: "#ffffff"
        text: "拖动鼠标选择截图区域，双击或“发送”完成，Esc 取消"
    }

    MouseArea {
        id: drag
        anchors.fill: parent
        property point from
        onPressed: {
            from = Qt.point(mouse.x, mouse.y)
            selection.x = mouse.x
            selection.y = mouse.y
            selection.width = 0
            selection.height = 0
        }
        onPositionChanged: {
            selection.x = Math.min(from.x, mouse.x)
            selection.y = Math.min(from.y, mouse.y)
            selection.width = Math.abs(mouse.x - from.x)
            selection.height = Math.abs(mouse.y - from.y)
        }
        onDoubleClicked: shot.finish()
    }

    Row {
        id: bar
        objectName: "shotBar"
        visible: shot.chosen && !drag.pressed
        spacing: 4
        x: Math.max(0, Math.min(selection.x + selection.width - width, shot.width - width))
        y: selection.y + selection.height + 4 + height > shot.height ? Math.max(0, selection.y - height - 4)
                                                                      : selection.y + selection.height + 4
        Button { objectName: "shotSend"; text: "发送"; onClicked: shot.finish() }
        Button { objectName: "shotSave"; text: "保存"; onClicked: shot.saveAs() }
        Button { objectName: "shotCancel"; text: "取消"; onClicked: shot.hide() }
    }

    // Shortcuts of the window, whichever item has the focus: a bar button clicked in an earlier
    // capture keeps it.
    Shortcut {
        sequence: "Escape"
        onActivated: shot.hide()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: shot.finish()
    }
}
