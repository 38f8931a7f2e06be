import QtQuick 2.15
import QtQuick.Controls 2.15

// The arrow beside a chat's "发送": its menu chooses whether Return or Ctrl+Return sends
// (chat/enterToSend, "true" for Return). The chat, circle and group-sending inputs ask it what a
// Return key press does; the setting is read at every press, so a choice made in one window holds
// in every other at once.
Button {
    id: keys
    objectName: "sendKeyButton"
    width: 24
    height: 28
    text: "▾"

    function enterSends() {
        var value = settings.getValue("enterToSend", "chat", "true")
        return value === true || value === "true"
    }

    // Whether this Return or Enter press sends. With Shift it never does: Shift+Return breaks the
    // line whichever key sends.
    function sends(event) {
        if ((event.modifiers & Qt.ShiftModifier) !== 0)
            return false
        return ((event.modifiers & Qt.ControlModifier) !== 0) !== enterSends()
    }

    // A Return or Enter press in input: send() when it sends, else Ctrl+Return and Shift+Return
    // break the line and a plain Return is left to the input.
    function returnPressed(event, input, send) {
        if (sends(event)) {
            send()
            event.accepted = true
            return
        }
        var breaks = (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0
        event.accepted = breaks
        if (breaks)
            input.insert(input.cursorPosition, "\n")
    }

    function choose(enter) {
        settings.setValue(enter ? "true" : "false", "enterToSend", "chat")
    }

    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "sendKeyMenu"
        y: -height
        onAboutToShow: {
            enterEntry.checked = keys.enterSends()
            ctrlEnterEntry.checked = !enterEntry.checked
        }
        MenuItem {
            id: enterEntry
            objectName: "enterSendsEntry"
            text: "按Enter键发送消息"
            checkable: true
            onTriggered: keys.choose(true)
        }
        MenuItem {
            id: ctrlEnterEntry
            objectName: "ctrlEnterSendsEntry"
            text: "按Ctrl+Enter键发送消息"
            checkable: true
            onTriggered: keys.choose(false)
        }
    }
}
