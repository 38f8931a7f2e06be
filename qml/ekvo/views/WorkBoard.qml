import QtQuick 2.15
import QtQuick.Controls 2.15

// The work board of one day: the open and the handled items of every feature, and the selected
// one in the detail area. A customer or a visit record shows the customer register's panel there;
// other items show their caption and text.
Item {
    id: board

    property string date: Qt.formatDate(new Date(), "yyyyMMdd")
    property var items: []
    property int current: -1
    readonly property var selected: current >= 0 && current < items.length ? items[current] : null

    objectName: "workBoard"

    function reload() {
        var chosen = selected ? selected.type + "/" + selected.msgid : ""
        var list = (workboardcontroller.getUnhandleWorks(date).list || [])
            .concat(workboardcontroller.getHandledWorks(date).list || [])
        var index = -1
        for (var i = 0; i < list.length; ++i) {
            if (list[i].type + "/" + list[i].msgid === chosen)
                index = i
        }
        items = list
        current = index
    }

    function panelOf(item) {
        if (!item)
            return ""
        if (item.type === "orgcrmuser")
            return "OrgCrmUserInfoView.qml"
        if (item.type === "orgcrmmsg")
            return "OrgCrmMsgInfoView.qml"
        return ""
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
        } else {
            detail.source = ""
        }
    }

    function deleteItem(index) {
        var item = items[index]
        if (item.type === "orgcrmuser") {
            orgcrmrelatedcontroller.editOrgCrmUserInfo({ "edittype": 2, "userid": item.msgid })
            systemnotifypushcontroller.delMultiSysNotifyMsgById(item.msgid, 4)
        } else if (item.type === "orgcrmmsg") {
            var record = orgcrmrelatedcontroller.getOrgCrmDetailMsgRecord(item.msgid)
            orgcrmrelatedcontroller.editOrgCrmMsg({ "edittype": 2, "crmuserid": record.crmuserid || "",
                "packid": item.msgid, "iswarn": 0 })
            systemnotifypushcontroller.delMultiSysNotifyMsgById(item.msgid, 5)
        }
        if (index === current)
            detail.source = ""
    }

    Component.onCompleted: reload()

    Connections {
        target: orgcrmrelatedcontroller
        function onRecvOrgCrmMsgInfo() { board.reload() }
        function onRecvOrgCrmMsgResult(packId) { board.reload() }
        function onRecvEditOrgCrmUserResult() { board.reload() }
    }

    ListView {
        id: list
        objectName: "workBoardItems"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 300
        clip: true
        model: board.items
        delegate: Rectangle {
            objectName: "workBoardItem_" + modelData.type + "_" + index
            width: list.width
            height: 56
            color: index === board.current ? "#dbe8f7" : (index % 2 ? "#f7f7f7" : "white")
            Column {
                anchors { left: parent.left; right: removeButton.left; verticalCenter: parent.verticalCenter; margins: 8 }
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
                onClicked: board.showItem(index)
            }
            Button {
                id: removeButton
                objectName: "workBoardDelete_" + index
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; margins: 6 }
                visible: board.panelOf(modelData) !== ""
                text: "删除"
                onClicked: board.deleteItem(index)
            }
        }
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
        visible: board.selected !== null && board.panelOf(board.selected) === ""
        text: board.selected ? (board.selected.caption || "") + "\n" + (board.selected.content || "") : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
