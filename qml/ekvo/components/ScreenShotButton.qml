import QtQuick 2.15
import QtQuick.Window 2.15

// The chat tool bar's "截图": opens the capture view over a fresh picture of the screen, hiding
// the chat window meanwhile when chat/hideWhenShot says so, and hands the finished capture on. A
// right click opens Core's menu of the capture (its "截图时隐藏当前窗口" is chat/hideWhenShot).
Text {
    id: shotButton

    property var capture: null
    // Why the capture may not start now; empty when it may.
    property string refusal: ""
    // Whose tool bar it is: Core's menu names it when its capture entry is picked.
    property string owner: ""

    signal captured(var fileUrls)
    signal refused(string text)

    objectName: "screenshotButton"
    textFormat: Text.PlainText
    font.pixelSize: 13
    color: "#54b3e1"
    text: "截图"

    function start() {
        if (refusal !== "") {
            refused(refusal)
            return
        }
        var window = shotButton.Window.window
        if (!capture) {
            var component = Qt.createComponent("ScreenShot.qml")
            capture = component.createObject(null)
            if (!capture) {
                console.warn(component.errorString())
                return
            }
            capture.btnOkClicked.connect(shotButton.captured)
            capture.visibleChanged.connect(function() {
                if (!capture.visible && window && !window.visible)
                    window.show()
            })
        }
        if (String(settings.getValue("hideWhenShot", "chat", "true")) === "true" && window)
            window.hide()
        capture.source = "image://screen/" + Qt.formatDateTime(new Date(), "yyyyMMddhhmmsszzz")
        capture.show()
        capture.raise()
        capture.requestActivate()
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            if (mouse.button === Qt.RightButton)
                core.onScreenShot(shotButton.owner)
            else
                shotButton.start()
        }
    }

    Connections {
        target: core
        function onScreenShot(ekid) {
            if (ekid === shotButton.owner)
                shotButton.start()
        }
    }

    Component.onDestruction: {
        if (capture)
            capture.destroy()
    }
}
