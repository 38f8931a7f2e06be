import QtQuick 2.15

// A short dark notice in the middle of its parent that goes again after a while.
Rectangle {
    id: box

    property int duration: 2500
    property alias text: notice.text

    function show(message) {
        notice.text = message
        box.visible = true
        timer.restart()
    }

    visible: false
    z: 10
    anchors.centerIn: parent
    width: Math.min(unwrapped.implicitWidth, parent.width - 40) + 24
    height: notice.height + 16
    radius: 4
    color: "#cc333333"

    Text {
        id: notice
        objectName: "noticeText"
        anchors.centerIn: parent
        // The unwrapped width, from a copy that never wraps: a wrapped text's own implicit width
        // changes with its width.
        width: Math.min(unwrapped.implicitWidth, box.parent.width - 40)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#ffffff"
    }
    Text {
        id: unwrapped
        visible: false
        textFormat: notice.textFormat
        font: notice.font
        text: notice.text
    }
    Timer {
        id: timer
        interval: box.duration
        onTriggered: box.visible = false
    }
}
