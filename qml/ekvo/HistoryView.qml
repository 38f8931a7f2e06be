import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "delegate/msgrecord"
import "circle"
import "components"
import "delegate/msgrecord/recordfiles.js" as RecordFiles
import CustomControls 1.0

// "消息记录" of one colleague, or of one circle when circleid is set: every kept record of the
// conversation, ten to a page, oldest first, opening on the newest page; a day (yyyy-MM-dd) narrows
// it to that day. Records cleared from the chat window still show here. A record's menu (Core's)
// copies it, opens or saves a picture, and deletes it or the whole history.
Window {
    id: historyView

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(historyView.close)
    }

    property string ekid: ""
    property string circleid: ""
    readonly property bool ofCircle: circleid !== ""
    property string name: ""
    property var records: null
    // Grows with each reload, so that the page numbers are read again.
    property int reloads: 0

    objectName: ofCircle ? "circleHistoryView" : "chatHistoryView"
    title: "消息记录 - " + (name !== "" ? name : ofCircle ? circleid : ekid)
    width: 520
    height: 560
    color: "#f4f6f8"

    function open() {
        if (!records)
            records = ofCircle ? circlecontroller.getMsgModel(circleid, 1) : chatcontroller.getModel(ekid, 1)
        if (ofCircle)
            circlecontroller.updateMsgModel(circleid, 1)
        else
            chatcontroller.updateModel(ekid, 1)
        reloads++
        show()
        raise()
        requestActivate()
    }

    function pickDay() {
        var text = dayField.text.trim()
        if (text === "") {
            records.changeDate(new Date(NaN))
        } else {
            var day = Date.fromLocaleString(Qt.locale(), text, "yyyy-MM-dd")
            if (isNaN(day.getTime())) {
                dayNotice.text = "日期格式：yyyy-MM-dd"
                return
            }
            records.changeDate(day)
            records.firstPage()
        }
        dayNotice.text = ""
        reloads++
    }

    // The record a menu was last asked for here: Core's menu answers with its key.
    PendingAnswers { id: menus }
    property var pictureViewer: null
    function askRecordMenu(id, msgtype, picture, content) {
        var record = { "key": (ofCircle ? "circleHistory/" + circleid : "chatHistory/" + ekid) + "/" + id, "id": id,
                       "msgtype": msgtype, "picture": String(picture || ""), "content": content }
        // Only the menu shown last can answer.
        menus.clear()
        menus.ask(record.key, record)
        core.onMsgRecordMenu(msgtype, record.key, true, record.picture !== "")
    }
    function menuRecordOf(key) {
        var record = menus.take(key)
        return record === undefined ? null : record
    }
    function copyRecord(record) {
        if (!ofCircle)
            return chatcontroller.copyRecord(record.id)
        if (record.msgtype === 0)
            return circlecontroller.copyText(record.id)
        return record.picture !== "" && clipboard.setImage(record.picture)
    }
    function openPicture(record) {
        if (!pictureViewer)
            pictureViewer = Qt.createComponent(ofCircle ? "circle/CirclePictureViewer.qml"
                                                        : "delegate/msgrecord/ChatPictureViewer.qml").createObject(null)
        if (ofCircle)
            pictureViewer.openOn(circleid, record.id)
        else
            pictureViewer.openOn(ekid, record.id, record.picture)
    }
    function deleteRecord(record) {
        if (ofCircle)
            circlecontroller.delCircleMsgById(circleid, record.id)
        else
            chatcontroller.delMsgRecord(ekid, record.id)
    }
    Component.onDestruction: {
        if (pictureViewer)
            pictureViewer.destroy()
    }

    // What a record's bubble tells the user (a file that could not be opened).
    function showNotice(text) {
        notice.show(text)
    }

    function turn(step) {
        if (step === "first")
            records.firstPage()
        else if (step === "previous")
            records.prePage()
        else if (step === "next")
            records.nextPage()
        else
            records.lastPage()
        reloads++
    }

    Resource { id: skin }

    Rectangle {
        id: header
        width: parent.width
        height: 44
        color: skin.skinColor
        Text {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: "#ffffff"
            text: historyView.title
        }
    }

    Row {
        id: dayBar
        anchors.top: header.bottom
        anchors.topMargin: 6
        x: 10
        spacing: 8
        TextField {
            id: dayField
            objectName: "historyDay"
            width: 130
            height: 28
            font.pixelSize: 12
            placeholderText: "yyyy-MM-dd"
            selectByMouse: true
            onAccepted: historyView.pickDay()
        }
        Button {
            objectName: "historyDayPick"
            height: 28
            text: "查找"
            onClicked: historyView.pickDay()
        }
        Button {
            objectName: "historyAllDays"
            height: 28
            text: "全部"
            onClicked: {
                dayField.text = ""
                historyView.pickDay()
            }
        }
        Text {
            id: dayNotice
            objectName: "historyDayNotice"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#e05050"
        }
    }

    ListView {
        id: list
        objectName: "historyList"
        anchors.top: dayBar.bottom
        anchors.topMargin: 6
        anchors.bottom: pagerBar.top
        width: parent.width
        clip: true
        // Let go of the model while it resets (a page turned, a day picked, the history read
        // again): the list then drops a row it is still making in the background while that row
        // exists, rather than after the reset has taken it away.
        property bool resetting: false
        model: resetting ? null : historyView.records
        ScrollBar.vertical: ScrollBar {}
        delegate: Loader {
            property var record: model
            width: ListView.view.width
            sourceComponent: historyView.ofCircle ? circleRow : colleagueRow
        }
    }

    Component {
        id: colleagueRow
        MsgRecordRow {
            // A field of the row's record; the fallback once the model has let the row go (its
            // record then reads null).
            function field(name, fallback) {
                var record = parent ? parent.record : null
                var value = record ? record[name] : undefined
                return value === undefined || value === null ? fallback : value
            }
            width: parent ? parent.width : 0
            peer: historyView.ekid
            recordId: field("id", 0)
            msgtype: field("msgtype", 0)
            send: field("send", false) === true
            senderName: field("msgname", "")
            content: field("content", undefined)
            datetime: field("datetime", "")
            msgstate: field("msgstate", 1)
            sign: field("sign", 0)
            warn: function(text) { historyView.showNotice(text) }
            onMenuAsked: historyView.askRecordMenu(id, msgtype, pictureAtHand ? content.filepath : "", content)
            onPictureAsked: historyView.openPicture({ "id": id, "picture": thumbnail })
        }
    }

    Component {
        id: circleRow
        CircleMessageRow {
            objectName: "circleHistoryRow"
            rowWidth: parent ? parent.width : 0
            message: parent ? parent.record : null
            onNotice: historyView.showNotice(text)
            onMenuAsked: historyView.askRecordMenu(field("id", 0), msgType, picturePath, field("content", undefined))
        }
    }

    Text {
        objectName: "historyEmpty"
        visible: list.count === 0
        anchors.centerIn: list
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#999999"
        text: "没有消息记录"
    }

    Rectangle {
        id: pagerBar
        z: 1
        anchors.bottom: parent.bottom
        width: parent.width
        height: 44
        color: "#f4f6f8"
    }

    Row {
        id: pager
        z: 2
        anchors.verticalCenter: pagerBar.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Repeater {
            model: [["historyFirst", "首页", "first"], ["historyPrevious", "上一页", "previous"]]
            Button {
                objectName: modelData[0]
                height: 28
                text: modelData[1]
                onClicked: historyView.turn(modelData[2])
            }
        }
        Text {
            objectName: "historyPage"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#333333"
            text: historyView.records && historyView.reloads >= 0
                  ? historyView.records.currentPage() + " / " + historyView.records.totalPage() : ""
        }
        Repeater {
            model: [["historyNext", "下一页", "next"], ["historyLast", "末页", "last"]]
            Button {
                objectName: modelData[0]
                height: 28
                text: modelData[1]
                onClicked: historyView.turn(modelData[2])
            }
        }
    }

    Clipboard {
        id: clipboard
    }

    NoticeBox { id: notice }

    Connections {
        target: core
        function onOpenMsgRecordClicked(key) {
            var record = historyView.menuRecordOf(key)
            if (record)
                historyView.openPicture(record)
        }
        function onOpenDirClicked(key) {
            var record = historyView.menuRecordOf(key)
            if (record && !messagelistcontroller.openFileDir(record.picture))
                notice.show("打开图片所在文件夹失败！")
        }
        function onCopyMsgRecordClicked(key) {
            var record = historyView.menuRecordOf(key)
            if (record)
                historyView.copyRecord(record)
        }
        function onSaveasMsgRecordClicked(key) {
            var record = historyView.menuRecordOf(key)
            if (record)
                RecordFiles.saveAs(historyView.ofCircle ? circlecontroller.getImageFileInfo(record.id)
                                                        : chatcontroller.getImageFileInfo(record.id))
        }
        function onDelMsgRecordClicked(key) {
            var record = historyView.menuRecordOf(key)
            if (record)
                historyView.deleteRecord(record)
        }
        function onDelAllMsgRecordClicked(key) {
            if (!historyView.menuRecordOf(key))
                return
            if (historyView.ofCircle)
                circlecontroller.delCircleMsg(historyView.circleid)
            else
                chatcontroller.delAllMsgRecord(historyView.ekid)
        }
    }

    Connections {
        target: historyView.records
        function onModelAboutToBeReset() { list.resetting = true }
        function onModelReset() {
            list.resetting = false
            historyView.reloads++
        }
    }

    // The list lets go of the model (its binding) before the model goes.
    onClosing: {
        records = null
        if (ofCircle)
            circlecontroller.delMsgModel(circleid, 1)
        else
            chatcontroller.delModel(ekid, 1)
    }
}
