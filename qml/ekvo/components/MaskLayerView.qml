import QtQuick 2.15

// A busy layer over its parent: it swallows the mouse, shows infotext with a dot added every
// 500 ms (cleared every fourth tick), and once more than `account` ticks have passed since it
// was shown it shows "操作超时!" on `alert` (the view's Alert), emits timedOut() and hides; an
// account of 0 waits without limit.
Rectangle {
    id: mask

    property string infotext: ""
    property int account: 30
    property var alert: null
    property int ticks: 0

    signal timedOut()

    objectName: "maskLayer"
    anchors.fill: parent
    z: 900
    visible: false
    color: Qt.rgba(0, 0, 0, 0.4)

    // Every showing counts from zero.
    onVisibleChanged: {
        ticks = 0
        dots.text = ""
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }
    Row {
        anchors.centerIn: parent
        Text {
            objectName: "maskText"
            text: mask.infotext
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 20
        }
        Text {
            id: dots
            width: 40
            color: "white"
            font.pixelSize: 20
        }
    }
    Timer {
        interval: 500
        repeat: true
        running: mask.visible
        onTriggered: {
            mask.ticks += 1
            dots.text = mask.ticks % 4 === 0 ? "" : dots.text + "."
            if (mask.account > 0 && mask.ticks > mask.account) {
                if (mask.alert)
                    mask.alert.show("操作超时!")
                mask.visible = false
                mask.timedOut()
            }
        }
    }
}
