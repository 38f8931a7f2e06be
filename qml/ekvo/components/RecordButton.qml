import QtQuick 2.15

// "语音": the first click starts recording a voice clip, the second (or 60 seconds) ends it and
// hands it on.
Text {
    id: button

    property url clip
    property int seconds: 0
    // Asked before recording starts; false leaves the button as it is.
    property var mayStart: function() { return true }

    signal recorded(url clip, int seconds)
    signal failed()

    textFormat: Text.PlainText
    font.pixelSize: 13
    color: "#54b3e1"
    text: timer.running ? "正在录音... " + seconds + "秒(可录制60秒)  发送" : "语音"

    function finish() {
        timer.stop()
        chatcontroller.stopRecord()
        if (seconds > 0)
            recorded(clip, seconds)
    }

    // The window closes: the clip is dropped.
    function abandon() {
        if (!timer.running)
            return
        timer.stop()
        chatcontroller.stopRecord()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (timer.running) {
                button.finish()
                return
            }
            if (!button.mayStart())
                return
            button.clip = chatcontroller.startRecord()
            button.seconds = 0
            if (String(button.clip) === "")
                button.failed()
            else
                timer.start()
        }
    }
    Timer {
        id: timer
        interval: 1000
        repeat: true
        onTriggered: {
            button.seconds += 1
            if (button.seconds >= 60)
                button.finish()
        }
    }
}
