import QtQuick 2.15

// One application of the catalogue as a tile: its icon on its colour and its caption; a click
// opens it. The title row of a built-in feature (itype 3) and "更多应用" open through the function
// controller's openFunction, other entries in the program's web window when their mode is not 0,
// else in the system's browser (web addresses only). `entry` holds the catalogue keys (caption,
// functype, funcid, itype, mode, url, editurl, jpgname, funccolor). While `dragging` the tile
// follows the mouse and only reports where it was dropped.
Item {
    id: tile

    property var entry: ({})
    property bool draggable: false
    readonly property bool dragging: mouse.drag.active
    readonly property string caption: entry.caption !== undefined ? String(entry.caption) : ""

    // The tile was let go at that point of the parent, after a drag.
    signal dropped(point at)
    signal clicked()

    objectName: "appTile_" + caption
    width: 84
    height: 100

    function open() {
        var itype = Number(entry.itype)
        if (itype === 3 || caption === "更多应用") {
            functioncontroller.openFunction(Number(entry.functype), caption)
        } else if (Number(entry.mode) !== 0) {
            functioncontroller.openWebkit(caption, String(entry.url || ""), Number(entry.mode), itype,
                                          String(entry.editurl || ""))
        } else if (/^https?:\/\//i.test(String(entry.url || ""))) {
            Qt.openUrlExternally(entry.url)
        }
    }

    Item {
        id: face
        width: tile.width
        height: tile.height
        z: tile.dragging ? 10 : 0
        opacity: tile.dragging ? 0.7 : 1

        Rectangle {
            id: iconBack
            objectName: "appTileBack"
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 8 }
            width: 56
            height: 56
            radius: 10
            color: /^[0-9a-fA-F]{6}$/.test(String(tile.entry.funccolor || "")) ? "#" + tile.entry.funccolor : "#e8e9e9"
            border.color: mouse.containsMouse ? "#0099ff" : "transparent"
            Image {
                objectName: "appTileIcon"
                anchors.centerIn: parent
                width: tile.caption === "更多应用" ? 56 : 36
                height: width
                fillMode: Image.PreserveAspectFit
                source: tile.entry.jpgname || ""
            }
        }
        Text {
            anchors { top: iconBack.bottom; topMargin: 6; horizontalCenter: parent.horizontalCenter }
            width: tile.width - 4
            horizontalAlignment: Text.AlignHCenter
            text: tile.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: mouse.containsMouse ? "#0099ff" : "#333333"
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        drag.target: tile.draggable ? face : undefined
        drag.threshold: 12
        property bool moved: false
        onPressed: moved = false
        onReleased: {
            if (!drag.active)
                return
            moved = true
            tile.dropped(tile.mapToItem(tile.parent, face.x + face.width / 2, face.y + face.height / 2))
            face.x = 0
            face.y = 0
        }
        onClicked: {
            if (moved)
                return
            tile.clicked()
            tile.open()
        }
    }
}
