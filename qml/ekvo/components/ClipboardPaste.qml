import QtQuick 2.15
import CustomControls 1.0

// Pasting into the text box of a sending window (a chat, a circle, group sending): local files on
// the clipboard go as files, else a picture goes as a picture message, else the text is pasted
// into the box. The window gives the two sends; maySend() false (off line, nobody chosen) takes
// the paste and sends nothing, the window having said why.
Item {
    id: step

    property var edit: null
    property var sendFiles: function(urls) {}
    property var sendPicture: function(url) {}
    property var maySend: function() { return true }

    visible: false

    // Ctrl+V and the box's "粘贴".
    function paste() {
        if (clipboard.hasFiles()) {
            if (maySend())
                sendFiles(clipboard.files())
            return
        }
        if (clipboard.hasImage()) {
            if (maySend())
                sendPicture(clipboard.imageUrl())
            return
        }
        edit.paste()
    }

    // Whether the box's "粘贴" is offered.
    function pastable() {
        return clipboard.hasText() || clipboard.hasImage() || clipboard.hasFiles()
    }

    // The box's key handler: Ctrl+V is the paste above.
    function keyPressed(event) {
        if (!event.matches(StandardKey.Paste))
            return
        paste()
        event.accepted = true
    }

    Clipboard { id: clipboard }
}
