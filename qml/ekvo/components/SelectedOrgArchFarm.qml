import QtQuick 2.15
import QtQuick.Controls 2.15

// The colleague selection dialog: the selection tree on the left (`SelectionTree`: a department
// opens its level, "返回上级" goes back, a level of more than one page ends in a page row), the
// chosen colleagues on the right (a click removes one). A department's tick chooses its own
// colleagues, not those of the departments below; the ones still downloading join when they
// arrive; unticked, it takes off the ones it chose, and a colleague taken off unticks it. A
// colleague removed from the directory leaves the choice. `selectmodel` holds {"contactekid",
// "contactname", "contactphone", "userid", "post"};
// at most `most` are chosen (50 unless the caller says otherwise), a tick beyond is refused;
// "完成" hides the dialog, closing it only hides it too. The colleagues of `lockedEkids` stay
// chosen: they show no "×" and a click does not remove them.
FramelessWindow {
    id: farm

    property int most: 50
    property alias selectmodel: chosen
    // After init() the logged-in user's entry stays, unless protectOwn is false.
    property bool protectOwn: true
    property bool keepOwn: false
    property var lockedEkids: []
    // The chosen ekids: ekid -> true, for the ticks.
    property var picked: ({})
    // The departments chosen whole: deptno -> true.
    readonly property var wholeDepts: depts.whole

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
    // A message left from the last time goes with the window (a hidden window runs no fade).
    onVisibleChanged: if (!visible) alert.visible = false

    function init() {
        clear()
        keepOwn = protectOwn
        orgarchcontroller.refreshSelectModel()
        treePane.reset()
    }

    function indexOf(ekid) {
        for (var i = 0; i < chosen.count; ++i)
            if (String(chosen.get(i).contactekid) === String(ekid))
                return i
        return -1
    }

    function notePicked() {
        var next = {}
        for (var i = 0; i < chosen.count; ++i)
            next[String(chosen.get(i).contactekid)] = true
        picked = next
    }

    function append(entry) {
        if (indexOf(entry.contactekid) >= 0)
            return
        chosen.append({ "contactekid": String(entry.contactekid), "contactname": String(entry.contactname || ""),
                        "contactphone": String(entry.contactphone || ""), "userid": String(entry.userid || ""),
                        "post": String(entry.post || "") })
        notePicked()
    }

    // A colleague ticked by the user: refused beyond the limit; false then.
    function choose(entry) {
        if (indexOf(entry.contactekid) >= 0)
            return true
        if (chosen.count >= most) {
            alert.show("超出最大选择人数限制，请重新选择")
            return false
        }
        append(entry)
        return true
    }

    function isLocked(ekid) {
        return (keepOwn && String(ekid) === String(root.loginekid)) || lockedEkids.indexOf(String(ekid)) >= 0
    }

    // A colleague taken off; the departments that chose him are no longer chosen whole.
    function remove(index) {
        if (index < 0 || index >= chosen.count)
            return
        var ekid = String(chosen.get(index).contactekid)
        if (isLocked(ekid))
            return
        chosen.remove(index)
        depts.takenOff(ekid)
        notePicked()
    }

    function clear() {
        chosen.clear()
        picked = {}
        depts.clear()
    }

    // The colleagues removed from the directory leave the choice (those kept chosen stay).
    function dropRemoved() {
        var ekids = []
        for (var i = 0; i < chosen.count; ++i)
            ekids.push(String(chosen.get(i).contactekid))
        var stored = orgarchcontroller.storedEkids(ekids)
        for (var j = chosen.count - 1; j >= 0; --j) {
            var ekid = String(chosen.get(j).contactekid)
            if (stored.indexOf(ekid) >= 0 || isLocked(ekid))
                continue
            chosen.remove(j)
            depts.forget(ekid)
        }
        notePicked()
    }

    // A colleague's row: chosen, or taken off when he was.
    function toggle(entry) {
        var at = indexOf(entry.contactekid)
        if (at >= 0)
            remove(at)
        else
            choose(entry)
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
            depts.noteAdded(deptno, items[i].contactekid)
        }
    }

    // A department's tick: its own colleagues chosen as far as the limit allows, or, when it was
    // ticked, the ones its tick chose taken off again.
    function chooseDept(deptno) {
        if (depts.isWhole(deptno)) {
            var ekids = depts.untick(deptno)
            for (var i = 0; i < ekids.length; ++i)
                remove(indexOf(ekids[i]))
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
        depts.tick(deptno, [])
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
    DeptChoices { id: depts }

    // More colleagues of a department chosen whole have been stored; a change of the directory
    // may have removed chosen ones.
    Connections {
        target: orgarchcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onUpdateSelectedEmp(parentno) {
            if (depts.isWhole(parentno))
                farm.addWhole(parentno)
        }
        // unpaired: a list refresh: the view reads its models again.
        function onDirectoryChanged() { farm.dropRemoved() }
    }

    Rectangle {
        id: treeFrame
        anchors { left: parent.left; top: parent.top; bottom: finishButton.top; margins: 8 }
        width: 260
        border.color: "#cccccc"
        SelectionTree {
            id: treePane
            anchors.fill: parent
            anchors.margins: 1
            chosen: farm.picked
            wholeDepts: farm.wholeDepts
            onColleagueClicked: farm.toggle(entry)
            onDeptTicked: farm.chooseDept(deptno)
        }
    }
    Rectangle {
        anchors { left: treeFrame.right; right: parent.right; top: parent.top; bottom: finishButton.top; margins: 8 }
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
