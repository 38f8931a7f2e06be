import QtQuick 2.15

// The tiles of a list of applications in rows. A tile dragged onto another takes its place:
// reordered(ids) then gives the function ids in the new order (tiles without an id, such as
// "更多应用", are left out). Each tile is named tilePrefix followed by its caption.
Flow {
    id: grid

    property alias model: tiles.model
    property bool draggable: true
    property string tilePrefix: "appTile_"
    // Extra item shown at each tile's top right corner (a remove button, say); it reads the tile's
    // entry as parent.tileEntry.
    property Component decoration: null

    signal reordered(var ids)

    spacing: 4

    function idOf(item) {
        return item && item.entry && item.entry.funcid !== undefined && item.entry.funcid !== null
            ? String(item.entry.funcid) : ""
    }

    function ids() {
        var list = []
        for (var i = 0; i < tiles.count; ++i) {
            var id = idOf(tiles.itemAt(i))
            if (id !== "")
                list.push(id)
        }
        return list
    }

    function move(from, at) {
        var target = grid.childAt(at.x, at.y)
        var to = -1
        for (var i = 0; i < tiles.count; ++i) {
            if (tiles.itemAt(i) === target)
                to = i
        }
        var moving = idOf(tiles.itemAt(from))
        var order = ids()
        var toId = to >= 0 ? idOf(tiles.itemAt(to)) : ""
        if (moving === "" || toId === "" || moving === toId)
            return
        order.splice(order.indexOf(moving), 1)
        order.splice(order.indexOf(toId) + (to > from ? 1 : 0), 0, moving)
        grid.reordered(order)
    }

    Repeater {
        id: tiles
        delegate: AppTile {
            id: tile
            objectName: grid.tilePrefix + caption
            entry: model.modelData !== undefined ? model.modelData : model
            draggable: grid.draggable && grid.idOf(tile) !== ""
            onDropped: grid.move(index, at)
            // Sized by what it loads, at the tile's top right corner.
            Loader {
                anchors { right: parent.right; top: parent.top; rightMargin: 4 }
                sourceComponent: grid.decoration
                property var tileEntry: tile.entry
            }
        }
    }
}
