import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import "delegate/message/entrypictures.js" as Pictures

// The organisation tab: one department level of the organisation tree at a time, starting at the
// organisation group; a department row opens its level, the back row returns. Colleagues show
// their presence (a faded picture while off line); department rows their online count.
Item {
    id: treeView

    property string orgid: ""

    signal openChat(string ekid, string name)
    // The departments opened so far ({"deptno", "name"}); the last one is shown.
    property var levels: []
    readonly property var current: levels.length > 0 ? levels[levels.length - 1] : undefined

    function reset() {
        levels = [{ "name": "", "deptno": "" }]
    }

    // The shown level's node: the organisation group, or an opened department while the chart
    // keeps its node; after a rebuild of the chart the view starts again at the group.
    function resolve() {
        var level = levels.length > 0 ? levels[levels.length - 1] : undefined
        if (!level || level.deptno === "") {
            rows.rootIndex = treemodel.index(1, 0)
            return
        }
        var node = onlinestatcontroller.getIndexOfDept(level.deptno)
        if (node.valid)
            rows.rootIndex = node
        else
            reset()
    }

    function open(row) {
        var index = rows.modelIndex(row)
        var deptno = String(treemodel.data(index, 265))
        orgarchcontroller.openTreeModel(deptno, index)
        var next = levels.slice()
        next.push({ "name": String(treemodel.data(index, 264)), "deptno": deptno })
        levels = next
    }

    function back() {
        if (levels.length < 2)
            return
        var next = levels.slice()
        next.pop()
        levels = next
    }

    onLevelsChanged: resolve()

    Connections {
        target: treemodel
        function onRowsRemoved() { treeView.resolve() }
        function onModelReset() { treeView.resolve() }
    }

    // The row of a colleague on the shown level, -1 when none.
    function rowOf(ekid) {
        for (var row = 0; row < rows.count; ++row)
            if (String(treemodel.data(rows.modelIndex(row), 271)) === ekid)
                return row
        return -1
    }

    DelegateModel {
        id: rows
        model: treemodel
        delegate: Rectangle {
            id: row
            objectName: "treeRow_" + (model.nodetype === "emp" ? model.contactekid : "dept" + model.deptno)
            width: ListView.view ? ListView.view.width : 0
            height: model.nodetype === "emp" ? 48 : 36
            color: rowArea.containsMouse ? "#e6f2fa" : "transparent"
            readonly property bool colleague: model.nodetype === "emp"
            readonly property bool offline: colleague && (model.userstat === 1 || onlinestatcontroller.getOnlineStat() !== 0)

            Image {
                id: picture
                visible: row.colleague
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64)
                source: row.colleague ? Pictures.personPicture(String(model.contactekid), treeView.orgid) : ""
                opacity: row.offline ? 0.35 : 1
            }
            Text {
                anchors.left: row.colleague ? picture.right : parent.left
                anchors.leftMargin: 10
                anchors.right: stateText.left
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: "#333333"
                text: row.colleague ? String(model.contactname) + (model.post ? "  " + model.post : "")
                                    : String(model.deptname || model.name || "")
            }
            Text {
                id: stateText
                objectName: "rowState"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: row.offline || (!row.colleague && !(model.onlineusercount > 0)) ? "#999999" : "#2a9d3c"
                text: row.colleague ? (row.offline ? "离线" : (model.onlinephone === 1 && model.onlinepc !== 1 ? "手机在线" : "在线"))
                                    : (model.nodetype === "dept" ? "[" + (model.onlineusercount > 0 ? model.onlineusercount : 0)
                                                                   + "/" + (model.usercount || 0) + "]" : "")
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: if (model.nodetype === "dept") treeView.open(index)
                onDoubleClicked: if (row.colleague) treeView.openChat(String(model.contactekid), String(model.contactname))
            }
        }
    }

    Rectangle {
        id: backRow
        objectName: "treeBack"
        visible: treeView.levels.length > 1
        width: parent.width
        height: visible ? 30 : 0
        color: "#eef3f7"
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 10
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#54b3e1"
            text: "< " + (treeView.current ? treeView.current.name : "")
        }
        MouseArea {
            anchors.fill: parent
            onClicked: treeView.back()
        }
    }

    ListView {
        id: list
        objectName: "treeList"
        anchors.top: backRow.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: rows
        ScrollBar.vertical: ScrollBar {}
    }

    Component.onCompleted: reset()
}
