import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "delegate/msgrecord"
import "circle"

// "消息记录" of one colleague, or of one circle when circleid is set: every kept record of the
// conversation, ten to a page, oldest first, opening on the newest page; a day (yyyy-MM-dd) narrows
// it to that day. Records cleared from the chat window still show here. A colleague's record has a
// menu that deletes it or the whole history.
Window {
    id: historyView

    Shortcut {
        sequence: "Escape"
        onActivated: historyView.close()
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

    Rectangle {
        id: header
        width: parent.width
        height: 44
        color: "#54b3e1"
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
        model: historyView.records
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
            readonly property var rec: parent && parent.record ? parent.record : ({})
            width: parent ? parent.width : 0
            peer: historyView.ekid
            recordId: rec.id || 0
            msgtype: rec.msgtype || 0
            send: rec.send === true
            senderName: rec.msgname || ""
            content: rec.content
            datetime: rec.datetime || ""
            msgstate: rec.msgstate !== undefined ? rec.msgstate : 1
            sign: rec.sign || 0
            onMenuAsked: {
                historyMenu.recordId = id
                historyMenu.popup()
            }
        }
    }

    Component {
        id: circleRow
        CircleMessageRow {
            objectName: "circleHistoryRow"
            rowWidth: parent ? parent.width : 0
            message: parent && parent.record ? parent.record : ({})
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

    Menu {
        id: historyMenu
        objectName: "historyMenu"
        property int recordId: 0
        MenuItem {
            objectName: "historyDelete"
            text: "删除"
            onTriggered: chatcontroller.delMsgRecord(historyView.ekid, historyMenu.recordId)
        }
        MenuItem {
            objectName: "historyDeleteAll"
            text: "删除全部"
            onTriggered: deleteAllQuestion.open()
        }
    }

    Dialog {
        id: deleteAllQuestion
        objectName: "historyDeleteAllQuestion"
        anchors.centerIn: parent
        modal: true
        title: "删除全部"
        Label { text: "确定删除与该联系人的全部消息记录吗？删除后无法恢复。" }
        footer: DialogButtonBox {
            Button {
                objectName: "historyDeleteAllOk"
                text: "确定"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "historyDeleteAllCancel"
                text: "取消"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: chatcontroller.delAllMsgRecord(historyView.ekid)
    }

    Connections {
        target: historyView.records
        function onModelReset() { historyView.reloads++ }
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
