import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15

// The colleague selection dialog: one department level of the selection tree at a time on the
// left (a department opens its level, "返回上级" goes back and closes it, a level of more than one
// page ends in a page row), the chosen colleagues on the right (a click removes one). A
// department's tick chooses its own colleagues, not those of the departments below; the ones
// still downloading join when they arrive. `selectmodel` holds {"contactekid", "contactname",
// "contactphone", "userid"}; "完成" accepts at most 50 and hides the dialog, closing it only
// hides it too. The colleagues of `lockedEkids` stay chosen: they show no "×" and a click does
// not remove them.
FramelessWindow {
    id: farm

    readonly property int most: 50
    property alias selectmodel: chosen
    // After init() the logged-in user's entry stays, unless protectOwn is false.
    property bool protectOwn: true
    property bool keepOwn: false
    property var lockedEkids: []
    // The departments opened, {"index", "deptno"}; the last one is shown.
    property var levels: []
    // The departments chosen whole: deptno -> true.
    property var wholeDepts: ({})
    property var topIndex

    signal finished()

    objectName: "selectedOrgArchFarm"
    title: "选择人员"
    width: 500
    height: 400
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    stretchable: false
    btnMax: false
    btnMin: false
    btnSetting: false

    onBtnCloseClicked: farm.hide()

    function init() {
        chosen.clear()
        wholeDepts = {}
        keepOwn = protectOwn
        levels = []
        orgarchcontroller.refreshSelectModel()
        rows.rootIndex = topIndex
    }

    function indexOf(ekid) {
        for (var i = 0; i < chosen.count; ++i)
            if (String(chosen.get(i).contactekid) === String(ekid))
                return i
        return -1
    }

    function append(entry) {
        if (indexOf(entry.contactekid) >= 0)
            return
        chosen.append({ "contactekid": String(entry.contactekid), "contactname": String(entry.contactname || ""),
                        "contactphone": String(entry.contactphone || ""), "userid": String(entry.userid || "") })
    }

    function isLocked(ekid) {
        return (keepOwn && String(ekid) === String(root.loginekid)) || lockedEkids.indexOf(String(ekid)) >= 0
    }

    function remove(index) {
        if (index < 0 || index >= chosen.count)
            return
        if (isLocked(chosen.get(index).contactekid))
            return
        chosen.remove(index)
    }

    function clear() {
        chosen.clear()
        wholeDepts = {}
    }

    function open(row) {
        var index = rows.modelIndex(row)
        var deptno = String(selectedtreemodel.data(index, 265))
        orgarchcontroller.openSelectedTreeModel(deptno, index)
        var next = levels.slice()
        next.push({ "index": index, "deptno": deptno })
        levels = next
        rows.rootIndex = index
    }

    // Back one level; the level left is closed.
    function back() {
        var next = levels.slice()
        var left = next.pop()
        levels = next
        // The top is the parent of the first level opened (an index kept from start-up does not
        // bring the top level back).
        rows.rootIndex = next.length > 0 ? next[next.length - 1].index : rows.parentModelIndex()
        if (left)
            orgarchcontroller.clearSelectedTreeModel(left.deptno, left.index)
    }

    function setWhole(deptno, on) {
        var next = {}
        for (var key in wholeDepts)
            next[key] = wholeDepts[key]
        if (on)
            next[deptno] = true
        else
            delete next[deptno]
        wholeDepts = next
    }

    // The department's stored colleagues not chosen yet, while there is room.
    function addWhole(deptno) {
        var items = orgarchcontroller.getSelectedEmp(deptno) || []
        for (var i = 0; i < items.length; ++i) {
            if (indexOf(items[i].contactekid) >= 0)
                continue
            if (chosen.count >= most) {
                alert.show("超出最大选择人数限制，请重新选择")
                return
            }
            append(items[i])
        }
    }

    // A department's tick: its own colleagues chosen as far as the limit allows, or, when it was
    // ticked, taken off again.
    function chooseDept(deptno) {
        if (wholeDepts[deptno] === true) {
            var items = orgarchcontroller.getSelectedEmp(deptno) || []
            for (var i = 0; i < items.length; ++i)
                remove(indexOf(items[i].contactekid))
            setWhole(deptno, false)
            return
        }
        var verdict = orgarchcontroller.canSelectedEmp(deptno, most - chosen.count)
        if (verdict === 1) {
            alert.show("超出最大选择人数限制，请重新选择")
            return
        }
        if (verdict === 2) {
            alert.show("此部门下无可选人员，请重新选择")
            return
        }
        alert.show("选择人员仅为本部门下人员")
        setWhole(deptno, true)
        addWhole(deptno)
    }

    function done() {
        if (chosen.count > most) {
            alert.show("超出最大选择人数限制，请重新选择")
            return
        }
        farm.hide()
        farm.finished()
    }

    ListModel { id: chosen }

    // More colleagues of a department chosen whole have been stored.
    Connections {
        target: orgarchcontroller
        function onUpdateSelectedEmp(parentno) {
            if (farm.wholeDepts[parentno] === true)
                farm.addWhole(parentno)
        }
    }

    Component.onCompleted: topIndex = rows.rootIndex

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
                visible: !row.pageRow
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                checked: row.colleague ? farm.indexOf(model.contactekid) >= 0 : farm.wholeDepts[row.deptno] === true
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
                        farm.open(index)
                        return
                    }
                    var at = farm.indexOf(model.contactekid)
                    if (at >= 0)
                        farm.remove(at)
                    else
                        farm.append({ "contactekid": model.contactekid, "contactname": model.contactname,
                                      "contactphone": model.contactphone, "userid": model.userid })
                }
            }
            // The department's tick chooses it whole; the rest of its row opens it.
            MouseArea {
                objectName: "selectDeptTick_" + row.deptno
                visible: !row.colleague && !row.pageRow
                anchors.fill: tick
                onClicked: farm.chooseDept(row.deptno)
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

    Rectangle {
        id: treePane
        anchors { left: parent.left; top: parent.top; bottom: finishButton.top; margins: 8 }
        width: 260
        border.color: "#cccccc"
        Text {
            id: backRow
            objectName: "selectBack"
            visible: farm.levels.length > 0
            height: visible ? 28 : 0
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 4 }
            verticalAlignment: Text.AlignVCenter
            text: "返回上级"
            color: "#54b3e1"
            font.pixelSize: 13
            MouseArea { anchors.fill: parent; onClicked: farm.back() }
        }
        ListView {
            objectName: "selectTree"
            anchors { left: parent.left; right: parent.right; top: backRow.bottom; bottom: parent.bottom; margins: 1 }
            clip: true
            model: rows
            ScrollBar.vertical: ScrollBar {}
        }
    }
    Rectangle {
        anchors { left: treePane.right; right: parent.right; top: parent.top; bottom: finishButton.top; margins: 8 }
        border.color: "#cccccc"
        ListView {
            objectName: "selectChosen"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: chosen
            delegate: Rectangle {
                objectName: "chosen_" + model.contactekid
                width: ListView.view.width
                height: 30
                color: chosenArea.containsMouse ? "#def3fd" : "white"
                Text {
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    text: farm.isLocked(model.contactekid) ? model.contactname : model.contactname + "  ×"
                }
                MouseArea {
                    id: chosenArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: farm.remove(index)
                }
            }
        }
    }
    Button {
        id: finishButton
        objectName: "selectFinish"
        anchors { right: parent.right; bottom: parent.bottom; margins: 8 }
        text: "完成"
        onClicked: farm.done()
    }
    Alert { id: alert }
}
