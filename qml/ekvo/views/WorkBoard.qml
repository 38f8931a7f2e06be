import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The work board of one day: the open items (showOpen) and the handled ones (showHandled) of
// every feature, and the selected one. A plan, schedule or calendar entry opens in the item
// window; a note opens for editing and an own diary to read in the detail area, as do a customer
// and a visit record in the customer register's panels. "删除" deletes a note (and a customer or
// visit record) and the reminders of the item; for a plan, schedule or calendar entry it removes
// only its reminders ("删除提醒"). The lists follow every change of the features.
Item {
    id: board

    property string date: Qt.formatDate(new Date(), "yyyyMMdd")
    property bool showOpen: true
    property bool showHandled: true
    property string orgid: ""
    property string ownEkid: ""
    property var items: []
    property int current: -1
    property var itemWindow: null
    readonly property var selected: current >= 0 && current < items.length ? items[current] : null
    readonly property alias alert: boardAlert
    // The reminder kind of each type, as the notice store keeps them.
    readonly property var reminderKinds: ({ "calendar": 0, "plan": 1, "schedule": 2, "orgcrmuser": 4, "orgcrmmsg": 5 })

    objectName: "workBoard"

    onDateChanged: reload()
    onShowOpenChanged: reload()
    onShowHandledChanged: reload()

    function reload() {
        var chosen = selected ? selected.type + "/" + selected.msgid : ""
        var list = (showOpen ? workboardcontroller.getUnhandleWorks(date).list || [] : [])
            .concat(showHandled ? workboardcontroller.getHandledWorks(date).list || [] : [])
        var index = -1
        for (var i = 0; i < list.length; ++i) {
            if (list[i].type + "/" + list[i].msgid === chosen)
                index = i
        }
        items = list
        current = index
        if (index < 0)
            detail.source = ""
    }

    function deletable(item) {
        return item.type === "note" || reminderKinds[item.type] !== undefined
    }

    function openItemWindow(type, id) {
        if (!itemWindow) {
            itemWindow = root.createOnItsOwn("ViewFrame.qml", { "orgid": orgid, "ownEkid": ownEkid })
            if (!itemWindow)
                return
        }
        itemWindow.showViewByType(type, id)
        itemWindow.show()
        itemWindow.raise()
        itemWindow.requestActivate()
    }

    function showItem(index) {
        current = index
        var item = selected
        if (!item)
            return
        if (item.type === "orgcrmuser") {
            orgcrmrelatedcontroller.getOrgCrmMsg(item.msgid)
            detail.setSource("OrgCrmUserInfoView.qml", { "crmuserid": item.msgid,
                "customer": orgcrmrelatedcontroller.getOrgCrmUserInfoByUserId(item.msgid) })
        } else if (item.type === "orgcrmmsg") {
            var record = orgcrmrelatedcontroller.getOrgCrmDetailMsgRecord(item.msgid)
            detail.setSource("OrgCrmMsgInfoView.qml", { "packid": item.msgid, "crmuserid": record.crmuserid || "" })
            if (detail.item)
                detail.item.reload()
        } else if (item.type === "note") {
            var note = notecontroller.getOneNote(Number(item.msgid))
            detail.setSource("../EditNoteView.qml")
            if (detail.item && note.msgid !== undefined) {
                detail.item.caption = note.caption
                detail.item.content = note.content
                detail.item.origContent = note.content
                detail.item.msgid = note.msgid
            }
        } else if (item.type === "diary") {
            var diary = diarycontroller.getOneDiary(String(item.msgid))
            detail.setSource("DiaryDetail.qml", { "orgid": orgid, "ownEkid": ownEkid, "alert": boardAlert })
            if (detail.item && diary.dailylogid !== undefined) {
                diary.own = true
                diary.phone = ""
                detail.item.show(diary)
            }
        } else {
            detail.source = ""
            openItemWindow(item.type, item.msgid)
        }
    }

    function deleteItem(index) {
        var item = items[index]
        if (item.type === "note") {
            if (notecontroller.deleteOneNote({ "edittype": 2, "msgid": Number(item.msgid), "msgtype": 0 }))
                notecontroller.slot_timerout()
        } else if (item.type === "orgcrmuser") {
            orgcrmrelatedcontroller.editOrgCrmUserInfo({ "edittype": 2, "userid": item.msgid })
        } else if (item.type === "orgcrmmsg") {
            var record = orgcrmrelatedcontroller.getOrgCrmDetailMsgRecord(item.msgid)
            orgcrmrelatedcontroller.editOrgCrmMsg({ "edittype": 2, "crmuserid": record.crmuserid || "",
                "packid": item.msgid, "iswarn": 0 })
        }
        if (reminderKinds[item.type] !== undefined)
            systemnotifypushcontroller.delMultiSysNotifyMsgById(String(item.msgid), reminderKinds[item.type])
        if (index === current)
            detail.source = ""
        reload()
    }

    Component.onCompleted: reload()

    // "删除" of Core's menu on a row.
    Connections {
        target: core
        // unpaired: a menu choice of the one work board, naming its item.
        function onDelWorkItemClicked(type, msgid) {
            for (var i = 0; i < board.items.length; ++i) {
                if (board.items[i].type === type && String(board.items[i].msgid) === msgid) {
                    board.deleteItem(i)
                    return
                }
            }
        }
    }

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRecvOrgCrmMsgInfo() { board.reload() }
        // unpaired: a list refresh: the view reads its models again.
        function onRecvOrgCrmMsgResult(packId) { board.reload() }
        // unpaired: a list refresh: the view reads its models again.
        function onRecvEditOrgCrmUserResult() { board.reload() }
    }
    Connections {
        target: plancontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnPlans() { board.reload() }
    }
    Connections {
        target: schedulecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnSches() { board.reload() }
    }
    Connections {
        target: calendarcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnCals() { board.reload() }
    }
    Connections {
        target: notecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshNotes() { board.reload() }
    }
    Connections {
        target: diarycontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnDiaries() { board.reload() }
    }

    ListView {
        id: list
        objectName: "workBoardItems"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 300
        clip: true
        model: board.items
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            objectName: "workBoardItem_" + modelData.type + "_" + index
            width: list.width
            height: 56
            color: index === board.current ? "#dbe8f7" : (index % 2 ? "#f7f7f7" : "white")
            Image {
                id: picture
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: 24
                height: 24
                fillMode: Image.PreserveAspectFit
                // The feeds name their pictures relative to the list delegates' folder.
                source: modelData.imagepath ? Qt.resolvedUrl("../delegate/" + modelData.imagepath) : ""
            }
            Column {
                anchors { left: picture.right; right: removeButton.left; verticalCenter: parent.verticalCenter; margins: 8 }
                Text {
                    width: parent.width
                    text: modelData.caption || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.bold: true
                }
                Text {
                    width: parent.width
                    text: (modelData.time || "") + "  " + (modelData.content || "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#666666"
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: {
                    if (mouse.button === Qt.RightButton) {
                        if (board.deletable(modelData))
                            core.onWorkBoardListMenu(modelData.type, String(modelData.msgid))
                    } else {
                        board.showItem(index)
                    }
                }
            }
            Button {
                id: removeButton
                objectName: "workBoardDelete_" + index
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; margins: 6 }
                visible: board.deletable(modelData)
                width: visible ? implicitWidth : 0
                text: modelData.type === "calendar" || modelData.type === "plan" || modelData.type === "schedule"
                      ? "删除提醒" : "删除"
                onClicked: board.deleteItem(index)
            }
        }
    }
    Text {
        objectName: "workBoardEmpty"
        anchors.centerIn: list
        visible: board.items.length === 0
        text: "这一天没有事项"
        textFormat: Text.PlainText
        color: "grey"
        font.pixelSize: 13
    }
    Rectangle {
        anchors { left: list.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: "#dddddd"
    }
    Loader {
        id: detail
        objectName: "workBoardDetail"
        anchors { left: list.right; right: parent.right; top: parent.top; bottom: parent.bottom; leftMargin: 1 }
    }
    Text {
        objectName: "workBoardDetailText"
        anchors { left: list.right; right: parent.right; top: parent.top; margins: 16 }
        visible: board.selected !== null && detail.source == ""
        text: board.selected ? (board.selected.caption || "") + "\n" + (board.selected.content || "") : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    Alert { id: boardAlert }
}
