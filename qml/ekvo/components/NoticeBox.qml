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
    width: Math.min(notice.implicitWidth, parent.width - 40) + 24
    height: notice.height + 16
    radius: 4
    color: "#cc333333"

    Text {
        id: notice
        objectName: "noticeText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, box.parent.width - 40)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#ffffff"
    }
    Timer {
        id: timer
        interval: box.duration
        onTriggered: box.visible = false
    }
}
