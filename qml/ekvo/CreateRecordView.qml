import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// A tab of the work panel's create frame around an editor (the default child): "保存(S)" calls
// send(), which the tab supplies and which gives the request's number (0 when nothing was sent),
// and waits for the controller's answer to that request (the overlay
// gives up after 61 ticks, more than its account of 60); saved(text) once it is saved, with the text
// that tells it (the frame closes then, and shows it where it is seen), colseWindow() when cancelled.
Rectangle {
    id: pane

    property var controller: null
    property string successText: "新建成功"
    property var send: function() {}
    property alias alert: alert
    default property alias editorArea: body.data

    signal colseWindow()
    signal saved(string text)

    color: "white"

    function save() {
        var request = pane.send()
        if (!request)
            return
        asked.ask(request)
        mask.infotext = "正在保存"
        mask.visible = true
    }

    Connections {
        target: pane.controller
        function onManageResult(answer) {
            // A refusal leaves the overlay until it times out.
            if (asked.take(answer.requestid) === undefined || Number(answer.result) !== 0)
                return
            mask.visible = false
            pane.saved(pane.successText)
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; margins: 16 }
    }
    Row {
        id: buttons
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: pane.objectName + "Save"
            text: "保存(S)"
            enabled: pane.visible
            onClicked: pane.save()
        }
        Button {
            objectName: pane.objectName + "Cancel"
            text: "取消(C)"
            enabled: pane.visible
            onClicked: pane.colseWindow()
        }
    }
    Shortcut {
        sequence: "Alt+S"
        enabled: pane.visible
        onActivated: pane.save()
    }
    Shortcut {
        sequence: "Alt+C"
        enabled: pane.visible
        onActivated: pane.colseWindow()
    }
    PendingAnswers {
        id: asked
        handOverTexts: ({ "0": pane.successText })
        onNotKnown: {
            mask.visible = false
            alert.show(answerteller.notKnownText)
        }
    }
    MaskLayerView {
        id: mask
        account: 60
        alert: alert
        onTimedOut: asked.giveUp(pane.controller)
    }
    Alert { id: alert }
}
