import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "delegate"
import "views"

// The work-diary window: the own diaries (newest first, "等待发送" until the server has them) and
// the colleagues' feed in two tabs on the left, one diary on the right with its attachments and
// comments. The colleagues' tab opens on the feed's newest diary; a feed diary's "查看TA的日志" lists
// that colleague's diaries (with a way back), and a diary opened there has a way back to the list.
// "写日志" opens the composing window; the detail tells the answers to the own changes made here.
FramelessWindow {
    id: diaryView

    property string caption: "工作日志"
    property var newDiaryWindow: null
    // The colleague whose diaries the second tab lists; empty: the feed.
    property string colleaguePhone: ""
    property string colleagueName: ""
    // The feed's rows, as the controller counts them.
    property int feedCount: 0
    // A diary of the colleague's list is open in detail (the controller's detail flag).
    property bool colleagueDetail: false
    property string orgid: ""
    property string ownEkid: ""

    objectName: "diaryView"
    title: caption
    width: 900
    height: 620
    minimumWidth: 600
    minimumHeight: 360
    btnSetting: false
    showtitlepic: false

    onBtnMinClicked: diaryView.showMinimized()
    onBtnMaxClicked: diaryView.visibility === Window.Maximized ? diaryView.showNormal() : diaryView.showMaximized()
    onBtnCloseClicked: {
        // The attachments listed are those of a diary being written or changed from here.
        if (!newDiaryWindow && !detail.editor)
            diarycontroller.clearFileListModel()
        diarycontroller.clearDiaryController()
        diaryView.destroy()
    }

    function rowDiary(row, own, list) {
        var kind = Number(row.dailylogtype) || 0
        var title = own || list === otherdiarymodel ? row.caption
            : row.caption + "的" + (kind === 0 ? "日报" : kind === 1 ? "周报" : "月报")
        return { "caption": row.caption, "title": title, "content": row.content, "createdate": row.createdate,
                 "dailylogtype": row.dailylogtype, "dailylogid": row.dailylogid, "diaryid": row.diaryid,
                 "phone": row.phone, "userlist": row.userlist, "circlelist": row.circlelist, "own": own }
    }

    function showDiary(entry) {
        emptyPage.visible = false
        detail.visible = true
        detail.show(entry)
    }

    // The own diary of that dailylogid, chosen in the list and shown unless it is shown already;
    // false when it is not stored.
    function showOwn(dailylogid) {
        var row = -1
        for (var i = 0; i < mydiarymodel.rowCount() && row < 0; ++i) {
            if (String(mydiarymodel.data(mydiarymodel.index(i, 0), 273)) === dailylogid)
                row = i
        }
        var stored = diarycontroller.getOneDiary(dailylogid)
        if (row < 0 || stored.dailylogid === undefined)
            return false
        ownList.currentIndex = row
        if (!detail.visible || detail.dailylogid !== dailylogid) {
            var entry = rowDiary(stored, true)
            entry.createdate = mydiarymodel.data(mydiarymodel.index(row, 0), 262)
            showDiary(entry)
        }
        return true
    }

    // The own diary shown stays while it is stored (the detail follows its changes).
    function followOwn() {
        if (!(detail.visible && detail.own && showOwn(detail.dailylogid)))
            showFirstOwn()
    }

    function showFirstOwn() {
        var last = diarycontroller.getLastDiary()
        if (last.dailylogid === undefined || last.dailylogid === "" || last.dailylogid === null
                || !showOwn(String(last.dailylogid))) {
            detail.visible = false
            emptyPage.visible = true
        }
    }

    // The newest diary of the feed, its author's stored diaries loaded for "查看TA的日志".
    function showFirstFeed() {
        feedCount = diarycontroller.otherDiariesCount()
        if (feedCount === 0)
            return
        var phone = diarycontroller.getOneUserPhone()
        if (phone !== "")
            diarycontroller.getOneDiariesListFromLocal(phone)
        feedList.forceLayout()
        var first = feedList.itemAtIndex(0)
        if (!first)
            return
        feedList.currentIndex = 0
        showDiary(rowDiary(first.entry, false, diarymodel))
    }

    function showColleagueTab() {
        emptyPage.visible = false
        detail.visible = false
        if (colleaguePhone === "")
            showFirstFeed()
        else
            detail.visible = colleagueDetail
    }

    function setColleagueDetail(shown) {
        diarycontroller.setShowDetailsDiary(shown)
        colleagueDetail = diarycontroller.getShowDetailsDiary()
    }

    function showColleague(phone, name) {
        colleaguePhone = phone
        colleagueName = name
        diarycontroller.getOtherDiaries(orgid, phone)
        setColleagueDetail(false)
        feedList.currentIndex = -1
        detail.visible = false
    }

    // While a diary was open the list did not follow the colleague's downloads: read it again.
    function backToColleagueList() {
        setColleagueDetail(false)
        diarycontroller.getOneDiariesListFromLocal(colleaguePhone)
        feedList.currentIndex = -1
        detail.visible = false
    }

    function backToFeed() {
        colleaguePhone = ""
        setColleagueDetail(false)
        diarycontroller.refershModel()
        showFirstFeed()
    }

    function openNewDiary() {
        if (!newDiaryWindow) {
            // It lives on its own: closing the diaries leaves what is being written, and the answer
            // to its save is told in the composer then.
            newDiaryWindow = root.createOnItsOwn("NewDiaryView.qml", { "orgid": orgid, "teller": detail })
            if (!newDiaryWindow)
                return
            newDiaryWindow.saved.connect(diaryView, function(dailylogid, edittype) {
                leftBar.current = 0
                diaryView.showOwn(dailylogid)
            })
        }
        newDiaryWindow.show()
        newDiaryWindow.raise()
        newDiaryWindow.requestActivate()
    }

    Connections {
        target: diarycontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnDiaries() {
            if (leftBar.current === 0)
                diaryView.followOwn()
        }
    }

    DiaryLeftBar {
        id: leftBar
        anchors { left: parent.left; top: parent.top; bottom: newButton.top }
        width: 300
        // The own tab's empty page speaks of the user's own diaries only.
        onCurrentChanged: {
            if (current === 0)
                diaryView.showFirstOwn()
            else
                diaryView.showColleagueTab()
        }

        Item {
            property string title: "我的日志"
            ListView {
                id: ownList
                objectName: "ownDiaryList"
                anchors.fill: parent
                clip: true
                model: mydiarymodel
                ScrollBar.vertical: ScrollBar {}
                delegate: DiaryDelegate {
                    onClicked: {
                        ownList.currentIndex = index
                        diaryView.showDiary(diaryView.rowDiary(model, true))
                    }
                }
            }
        }
        Item {
            property string title: "同事日志"
            Rectangle {
                id: colleagueHead
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: diaryView.colleaguePhone === "" ? 0 : 36
                visible: height > 0
                color: "#eef6fb"
                Text {
                    objectName: "colleagueBack"
                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    text: "‹ 返回  " + diaryView.colleagueName + "的日志"
                    textFormat: Text.PlainText
                    color: "#0099ff"
                    font.pixelSize: 13
                    MouseArea {
                        anchors.fill: parent
                        onClicked: diaryView.backToFeed()
                    }
                }
            }
            ListView {
                id: feedList
                objectName: diaryView.colleaguePhone === "" ? "feedDiaryList" : "colleagueDiaryList"
                anchors { left: parent.left; right: parent.right; top: colleagueHead.bottom; bottom: parent.bottom }
                clip: true
                model: diaryView.colleaguePhone === "" ? diarymodel : otherdiarymodel
                ScrollBar.vertical: ScrollBar {}
                // The feed came or changed while its tab shows nothing: show its newest diary.
                onCountChanged: {
                    if (diaryView.colleaguePhone !== "")
                        return
                    diaryView.feedCount = diarycontroller.otherDiariesCount()
                    if (leftBar.current === 1 && !detail.visible)
                        diaryView.showFirstFeed()
                }
                delegate: DiaryDelegate {
                    objectName: (diaryView.colleaguePhone === "" ? "feedRow_" : "colleagueRow_") + index
                    onClicked: {
                        feedList.currentIndex = index
                        if (diaryView.colleaguePhone !== "")
                            diaryView.setColleagueDetail(true)
                        diaryView.showDiary(diaryView.rowDiary(model, false, feedList.model))
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: diaryView.colleaguePhone === "" ? diaryView.feedCount === 0 : feedList.count === 0
                text: "还没有同事的日志"
                textFormat: Text.PlainText
                color: "grey"
                font.pixelSize: 13
            }
        }
    }
    Button {
        id: newButton
        objectName: "newDiaryButton"
        anchors { left: parent.left; bottom: parent.bottom; margins: 8 }
        width: 284
        text: "写" + diaryView.caption
        onClicked: diaryView.openNewDiary()
    }
    Rectangle {
        id: divider
        anchors { left: leftBar.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: "#e3f3fb"
    }
    Item {
        anchors { left: divider.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        DiaryDetail {
            id: detail
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: parent.bottom }
            visible: false
            orgid: diaryView.orgid
            ownEkid: diaryView.ownEkid
            alert: diaryAlert
        }
        Button {
            objectName: "diaryBackToList"
            anchors { right: parent.right; top: parent.top; margins: 12 }
            visible: detail.visible && diaryView.colleaguePhone !== "" && diaryView.colleagueDetail
            text: "返回列表"
            onClicked: diaryView.backToColleagueList()
        }
        Text {
            anchors.centerIn: parent
            visible: leftBar.current === 1 && diaryView.colleaguePhone !== "" && !detail.visible
            text: "点击左侧的日志查看"
            textFormat: Text.PlainText
            color: "grey"
            font.pixelSize: 13
        }
        Button {
            objectName: "colleagueDiaries"
            anchors { right: parent.right; top: parent.top; margins: 12 }
            visible: detail.visible && !detail.own && diaryView.colleaguePhone === ""
            text: "查看TA的日志"
            onClicked: diaryView.showColleague(String(detail.diary.phone), String(detail.diary.caption))
        }
        AppDefaultPage {
            id: emptyPage
            anchors.fill: parent
            visible: false
            showdefaultpage: visible
            btntext: "写" + diaryView.caption
            warnstr: "你还没有写过" + diaryView.caption + "，快去写吧！"
            onNewClicked: diaryView.openNewDiary()
        }
    }
    Alert { id: diaryAlert }

    Component.onCompleted: {
        diarycontroller.getOwnDiaries(orgid)
        diarycontroller.getDiaries(orgid)
        showFirstOwn()
    }
}
