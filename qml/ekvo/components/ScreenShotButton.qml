import QtQuick 2.15
import QtQuick.Window 2.15

// The chat tool bar's "截图": opens the capture view over a fresh picture of the screen, hiding
// the chat window meanwhile when chat/hideWhenShot says so (Core's hideWhenShot), and hands the
// finished capture on. A right click opens Core's menu of the capture (its "截图时隐藏当前窗口" is
// chat/hideWhenShot).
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
        if (grabLater.running)
            return
        var window = shotButton.Window.window
        if (!capture) {
            var component = Qt.createComponent("ScreenShot.qml")
            capture = component.createObject(null)
            if (!capture) {
                console.warn(component.errorString())
                return
            }
            var made = capture
            made.btnOkClicked.connect(shotButton.captured)
            // The button may be gone by the time the view hides (destroyed with its window).
            made.visibleChanged.connect(function() {
                if (!made.visible && window && !window.visible)
                    window.show()
            })
        }
        if (core.hideWhenShot() && window)
            window.hide()
        grabLater.start()
    }

    // The screen is grabbed once what covered it is gone: the window hidden for the capture and
    // the menu the capture may have been started from. What lay beneath is repainted by its own
    // program, which tells no one when it is done, so the grab waits a moment; a window that
    // stays puts itself whole on the screen again, after the menu went, and the grab follows that
    // frame.
    Timer {
        id: grabLater
        interval: 300
        onTriggered: {
            var window = shotButton.Window.window
            if (!window || !window.visible) {
                shotButton.grabScreen()
                return
            }
            var drawn = function() {
                window.frameSwapped.disconnect(drawn)
                shotButton.grabScreen()
            }
            window.frameSwapped.connect(drawn)
            if (!screenshotcontroller.repaintWhole(window))
                drawn()
        }
    }

    function grabScreen() {
        capture.source = "image://screen/" + Qt.formatDateTime(new Date(), "yyyyMMddhhmmsszzz")
        // Full screen, a state every window manager keeps (a tiling one places a plain window at
        // a place of its own, off the frozen screen's).
        capture.showFullScreen()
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
        // unpaired: a shortcut, naming the window it belongs to.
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
