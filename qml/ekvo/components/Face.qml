import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// The emoticon picker of the chat views: the catalogue in 10 columns by 8 lines. A click reports
// the emoticon's id and hides the picker; once it is no longer the active window it hides and
// destroys itself, so the next opening builds a new one.
Window {
    id: facePicker

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(facePicker.close)
    }
    objectName: "facePicker"

    property var faceModel: typeof facemodel !== "undefined" ? facemodel : null

    signal clicked(string strId)

    flags: Qt.FramelessWindowHint | Qt.Tool
    width: 311
    height: 249
    color: "#ffffff"

    onActiveChanged: {
        if (!active) {
            hide()
            destroy()
        }
    }

    GridView {
        id: grid
        objectName: "faceGrid"
        width: 310
        height: 248
        cellWidth: 31
        cellHeight: 31
        interactive: false
        model: facePicker.faceModel

        delegate: AbstractButton {
            id: cell
            objectName: "faceCell"
            // The last two rows only fill the grid.
            readonly property bool blank: model.faceid === "79" || model.faceid === "80"
            width: 31
            height: 31
            enabled: !blank
            hoverEnabled: true

            background: Image {
                anchors.centerIn: parent
                source: cell.pressed ? "images/face/face-pressed.png"
                                     : cell.hovered ? "images/face/face-hovered.png" : "images/face/face-normal.png"
            }
            contentItem: Image {
                objectName: "faceIcon"
                fillMode: Image.Pad
                source: cell.blank ? "" : "images/face/face_" + model.faceid + ".png"
            }
            onClicked: {
                facePicker.clicked(model.faceid)
                facePicker.hide()
            }
        }
    }

    Rectangle {
        x: grid.width
        width: 1
        height: facePicker.height
        color: "#D3E4F0"
    }

    Rectangle {
        y: grid.height
        width: facePicker.width
        height: 1
        color: "#D3E4F0"
    }
}
