import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15

// One department level of the selection tree ("selectedtreemodel") at a time: a department's row
// opens its level, "返回上级" goes back and closes the level left, a level of more than one page
// ends in a page row. A colleague's row and a department's tick go to the owner, which keeps what
// is chosen and shows it here through `chosen` (ekid -> true) and `wholeDepts` (deptno -> true).
// A rebuild of the tree (a directory change, presence, a reload) removes the levels below it: the
// view goes back to the deepest level left, the top after a rebuild of the top, before the rows go,
// and opens the departments the user had opened again once their rows are back.
Item {
    id: tree

    property var chosen: ({})
    property var wholeDepts: ({})
    // The departments opened, {"index", "deptno", "row"}; the last one is shown.
    property var levels: []
    // The departments the user opened, by number, deepest last.
    property var wanted: []
    readonly property int deptNoRole: 265

    signal colleagueClicked(var entry)
    signal deptTicked(string deptno)

    function topIndex() {
        return selectedtreemodel.index(-1, 0)
    }

    // Back to the top level, nothing opened.
    function reset() {
        levels = []
        wanted = []
        rows.rootIndex = topIndex()
    }

    function open(row) {
        openLevel(rows.modelIndex(row))
        wanted = levels.map(function(level) { return level.deptno })
    }

    function openLevel(index) {
        var deptno = String(selectedtreemodel.data(index, deptNoRole))
        orgarchcontroller.openSelectedTreeModel(deptno, index)
        levels = levels.concat([{ "index": index, "deptno": deptno, "row": index.row }])
        rows.rootIndex = index
    }

    function deptRow(parent, deptno) {
        for (var row = 0; row < selectedtreemodel.rowCount(parent); ++row) {
            var index = selectedtreemodel.index(row, 0, parent)
            if (String(selectedtreemodel.data(index, deptNoRole)) === deptno)
                return index
        }
        return null
    }

    // Opens again, level by level, the departments a rebuild took away, as far as they are back.
    function restore() {
        while (levels.length < wanted.length) {
            var parent = levels.length > 0 ? levels[levels.length - 1].index : topIndex()
            var index = deptRow(parent, wanted[levels.length])
            if (!index)
                return
            openLevel(index)
        }
    }

    // Shows the first `count` levels opened.
    function keepLevels(count) {
        levels = levels.slice(0, count)
        rows.rootIndex = count > 0 ? levels[count - 1].index : topIndex()
    }

    function back() {
        if (levels.length === 0)
            return
        var left = levels[levels.length - 1]
        keepLevels(levels.length - 1)
        wanted = wanted.slice(0, levels.length)
        orgarchcontroller.clearSelectedTreeModel(left.deptno, left.index)
    }

    // Rows first to last of a parent are about to go: an opened level among them (or below one)
    // goes with them.
    function rowsGoing(parent, first, last) {
        var above = parent.valid ? String(selectedtreemodel.data(parent, deptNoRole)) : null
        for (var i = 0; i < levels.length; ++i) {
            var under = i === 0 ? null : levels[i - 1].deptno
            if (under === above && levels[i].row >= first && levels[i].row <= last) {
                keepLevels(i)
                return
            }
        }
    }

    Connections {
        target: selectedtreemodel
        function onRowsAboutToBeRemoved(parent, first, last) { tree.rowsGoing(parent, first, last) }
        function onRowsInserted() { Qt.callLater(tree.restore) }
    }

    // A page of the level shown has been built (opened, turned): it shows from its first row.
    Connections {
        target: orgarchcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onUpdateSelectedTreeModel(parentno, parent) {
            var shown = tree.levels.length > 0 ? tree.levels[tree.levels.length - 1].deptno : ""
            if (String(parentno) === shown)
                list.positionViewAtBeginning()
        }
    }

    DelegateModel {
        id: rows
        model: selectedtreemodel
        delegate: Rectangle {
            id: row
            readonly property bool colleague: model.nodetype === "emp"
            readonly property bool pageRow: model.nodetype === "page"
            readonly property string deptno: row.colleague || row.pageRow ? "" : String(model.deptno)
            objectName: colleague ? "selectRow_" + model.contactekid : pageRow ? "selectPageRow" : "selectDept_" + model.deptno
            width: ListView.view ? ListView.view.width : 0
            height: 34
            color: rowArea.containsMouse ? "#def3fd" : "white"
            CheckBox {
                id: tick
                objectName: "selectTick"
                visible: !row.pageRow
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                checked: row.colleague ? tree.chosen[String(model.contactekid)] === true : tree.wholeDepts[row.deptno] === true
                enabled: false
            }
            Text {
                visible: !row.pageRow
                anchors { left: tick.right; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 4 }
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: "#333333"
                text: row.colleague ? String(model.contactname) : String(model.deptname || model.name || "") + "  >"
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                enabled: !row.pageRow
                hoverEnabled: true
                onClicked: {
                    if (!row.colleague) {
                        tree.open(index)
                        return
                    }
                    tree.colleagueClicked({ "contactekid": String(model.contactekid), "contactname": String(model.contactname),
                                            "contactphone": String(model.contactphone || ""),
                                            "userid": String(model.userid || ""), "post": String(model.post || "") })
                }
            }
            // The department's tick chooses it whole; the rest of its row opens it.
            MouseArea {
                objectName: "selectDeptTick_" + row.deptno
                visible: !row.colleague && !row.pageRow
                anchors.fill: tick
                onClicked: tree.deptTicked(row.deptno)
            }
            Loader {
                active: row.pageRow
                anchors.centerIn: parent
                sourceComponent: PageBar {
                    prefix: "select"
                    currentPage: Number(model.currentpage)
                    totalPage: Number(model.totalpage)
                    onPrevious: orgarchcontroller.prePageSelectedTreeModel(String(model.parentno), model.parentnode,
                                                                          currentPage - 1)
                    onNext: orgarchcontroller.nextPageSelectedTreeModel(String(model.parentno), model.parentnode,
                                                                       currentPage + 1)
                }
            }
        }
    }

    Text {
        id: backRow
        objectName: "selectBack"
        visible: tree.levels.length > 0
        height: visible ? 28 : 0
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 4 }
        verticalAlignment: Text.AlignVCenter
        text: "返回上级"
        color: "#54b3e1"
        font.pixelSize: 13
        MouseArea { anchors.fill: parent; onClicked: tree.back() }
    }
    ListView {
        id: list
        objectName: "selectTree"
        anchors { left: parent.left; right: parent.right; top: backRow.bottom; bottom: parent.bottom; margins: 1 }
        clip: true
        model: rows
        // Shown whenever the level is longer than the list, not only while it scrolls.
        ScrollBar.vertical: ScrollBar {
            objectName: "selectTreeScrollBar"
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
    }
}
