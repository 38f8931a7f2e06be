import QtQuick 2.15

// A short message over the view: show(text) shows it in white on a black box for timerInterval
// milliseconds, then fades it out over 500 ms.
Rectangle {
    id: alert

    property int timerInterval: 1000
    property alias text: message.text

    function show(text) {
        message.text = text
        fade.stop()
        opacity = 1
        visible = true
        hold.restart()
    }

    objectName: "alert"
    anchors.centerIn: parent
    z: 1000
    visible: false
    width: Math.min(message.implicitWidth + 40, parent ? parent.width - 20 : 400)
    height: message.implicitHeight + 24
    radius: 4
    color: Qt.rgba(0, 0, 0, 0.8)

    Text {
        id: message
        objectName: "alertText"
        anchors.centerIn: parent
        width: parent.width - 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
    }
    Timer {
        id: hold
        interval: alert.timerInterval
        onTriggered: fade.start()
    }
    NumberAnimation {
        id: fade
        target: alert
        property: "opacity"
        to: 0
        duration: 500
        onFinished: alert.visible = false
    }
}
