import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "components"
import "delegate/msgrecord/textlines.js" as TextLines

// Group sending ("群发"): colleagues and whole departments ticked in the selection tree on the
// left, at most 100 (the chosen ones listed below it, a click takes one off), the past group sends
// and the files uploading on the right, and the text, files, pictures or voice clip to send. The
// ticks go when the window closes; what was sent keeps its recipients. A department unticked takes
// off the colleagues its tick chose, a colleague taken off unticks it, and a colleague removed from
// the directory leaves the choice. The records can be deleted one by one or cleared, older ones
// loaded, and their pictures stepped through in the viewer.
FramelessWindow {
    id: groupView
    // Opened, the window takes what is typed next.
    onVisibleChanged: if (visible) input.forceActiveFocus()

    property string ownEkid: ""
    property string orgId: ""
    // The colleagues ticked, in the order ticked: {"ekid", "name"}; and by ekid, for the ticks.
    property var picked: []
    property var chosen: ({})
    // The departments ticked whole: deptno -> true.
    readonly property var chosenDepts: depts.whole
    property int selected: 0
    // Every stored colleague of the organisation, the user among them.
    property int allCount: 0
    readonly property int mostPeople: 100
    readonly property string tooMany: "每次选择人数仅限100人，请重新选择"
    property var records: grouptranscontroller.getGroupTransMsgModel(ownEkid, 0)
    property var uploads: grouptranscontroller.getGroupTransFileModel(ownEkid, 3)
    property bool moreRecords: false
    // The user agreed to end the uploads with the window.
    property bool closeAgreed: false

    objectName: "groupTransView"
    title: "群发"
    width: 800
    height: 596
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMax: false

    onBtnMinClicked: groupView.showMinimized()

    function load() {
        orgarchcontroller.refreshSelectModel()
        allCount = grouptranscontroller.getAllEmpCount()
        setPicked([])
        depts.clear()
        tickDepts()
        noteRecords()
    }

    function noteRecords() {
        moreRecords = grouptranscontroller.hasMoreRecord()
    }

    // The colleagues ticked become these; the controller sends to them.
    function setPicked(list) {
        var map = {}
        var ekids = []
        for (var i = 0; i < list.length; ++i) {
            map[list[i].ekid] = true
            ekids.push(list[i].ekid)
        }
        picked = list
        chosen = map
        selected = grouptranscontroller.getSelectedCount(false, ekids)
    }

    // The controller's departments follow the ticks.
    function tickDepts() {
        grouptranscontroller.getSelectedDept(false, depts.wholeList())
    }

    function without(ekids) {
        return picked.filter(function(entry) { return ekids.indexOf(entry.ekid) < 0 })
    }

    // A colleague taken off (his row or his chip): the departments that ticked him are no longer
    // whole.
    function takeOff(ekid) {
        setPicked(without([ekid]))
        depts.takenOff(ekid)
        tickDepts()
    }

    // The colleagues removed from the directory leave the choice.
    function dropRemoved() {
        var stored = orgarchcontroller.storedEkids(picked.map(function(entry) { return entry.ekid }))
        var gone = picked.filter(function(entry) { return stored.indexOf(entry.ekid) < 0 })
            .map(function(entry) { return entry.ekid })
        if (gone.length === 0)
            return
        setPicked(without(gone))
        for (var i = 0; i < gone.length; ++i)
            depts.forget(gone[i])
    }

    // A colleague's row: ticked within the limit, or taken off when he was. The user himself is
    // no recipient.
    function choose(entry) {
        var ekid = String(entry.contactekid)
        if (ekid === ownEkid)
            return
        if (chosen[ekid] === true) {
            takeOff(ekid)
            return
        }
        if (picked.length >= mostPeople) {
            showWarning(tooMany)
            return
        }
        setPicked(picked.concat([{ "ekid": ekid, "name": String(entry.contactname || ekid) }]))
    }

    // The department's stored colleagues not ticked yet, while there is room.
    function addWhole(deptno) {
        var items = orgarchcontroller.getSelectedEmp(deptno) || []
        var next = picked.slice()
        var have = {}
        for (var key in chosen)
            have[key] = chosen[key]
        for (var i = 0; i < items.length; ++i) {
            var ekid = String(items[i].contactekid)
            if (ekid === ownEkid || have[ekid] === true)
                continue
            if (next.length >= mostPeople) {
                showWarning(tooMany)
                break
            }
            have[ekid] = true
            next.push({ "ekid": ekid, "name": String(items[i].contactname || ekid) })
            depts.noteAdded(deptno, ekid)
        }
        setPicked(next)
    }

    // A department's tick: its own colleagues ticked with it as far as the limit allows, or taken
    // off with it.
    function chooseDept(deptno) {
        if (depts.isWhole(deptno)) {
            var ekids = depts.untick(deptno)
            tickDepts()
            setPicked(without(ekids))
            return
        }
        var verdict = orgarchcontroller.canSelectedEmp(deptno, mostPeople - selected)
        if (verdict === 1) {
            showWarning(tooMany)
            return
        }
        if (verdict === 2) {
            showWarning("此部门下无可选人员，请重新选择")
            return
        }
        depts.tick(deptno, [])
        tickDepts()
        addWhole(deptno)
    }

    // "全选": everybody, when everybody fits in one sending.
    function chooseAll(on) {
        if (!on) {
            clearChoice()
            return
        }
        if (allCount - 1 > mostPeople) {
            showWarning(tooMany)
            return
        }
        grouptranscontroller.getSelectedDept(true)
        // Each department's tick chose its own colleagues.
        var stored = orgarchcontroller.getAllDeptFromLocal(orgId) || []
        for (var j = 0; j < stored.length; ++j) {
            var deptno = String(stored[j].deptno)
            depts.tick(deptno, (orgarchcontroller.getSelectedEmp(deptno) || []).map(function(item) {
                return String(item.contactekid) }).filter(function(ekid) { return ekid !== ownEkid }))
        }
        grouptranscontroller.getSelectedCount(true)
        var all = grouptranscontroller.getSelectedEmpInfoList().list || []
        var others = []
        for (var i = 0; i < all.length; ++i) {
            if (String(all[i].contactekid) !== ownEkid)
                others.push({ "ekid": String(all[i].contactekid), "name": String(all[i].contactname) })
        }
        setPicked(others)
    }

    function clearChoice() {
        depts.clear()
        tickDepts()
        setPicked([])
    }

    function openPicture(recordId, picture) {
        viewRequests.openImageDisplayWindow(picture, grouptranscontroller.getPreImageList(ownEkid, String(recordId)),
                                            grouptranscontroller.getNextImageList(ownEkid, String(recordId)))
    }

    function showWarning(text) {
        warning.text = text
        warningTimer.restart()
    }

    function send() {
        var text = input.text
        if (text.trim() === "")
            return
        if (!canSend())
            return
        grouptranscontroller.sendGroupTransMsg(text)
        input.text = ""
    }

    // Files, pictures and clips need recipients first, as texts do.
    function canSend() {
        if (selected === 0) {
            showWarning("请先选择需要群发的成员")
            return false
        }
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            showWarning("您已处于离线状态，无法发送信息，请上线后再次尝试")
            return false
        }
        return true
    }

    function sendFiles(urls, msgtype) {
        if (urls.length === 0)
            return
        if (grouptranscontroller.getFileTypeIsDir(urls)) {
            showWarning("不支持群发文件夹")
            return
        }
        grouptranscontroller.sendGroupTransFiles(urls, msgtype)
    }

    // A failed file goes again to the colleagues it was for.
    function resend(fileId, recordId) {
        var texts = ["", "未找到该文件信息，无法进行此操作！", "文件已在传输中，无法进行此操作！",
                     "该文件不存在，无法进行此操作！"]
        var result = grouptranscontroller.reSendFile(fileId, recordId, 3)
        if (result !== 0)
            showWarning(texts[result])
        grouptranscontroller.getGroupTransMsgModel(ownEkid, 0)
    }

    // A group record of a file, picture or voice clip in one line.
    function attachmentCaption(msgtype, content) {
        var name = content && content.localname || ""
        if (msgtype == 1)
            return "[语音]"
        return (msgtype == 2 ? "[图片] " : "[文件] ") + uitls.shownFileName(name)
    }

    DeptChoices { id: depts }

    Rectangle {
        id: left
        objectName: "groupChoicePane"
        width: 250
        height: parent.height
        color: "#ffffff"
        border.color: "#d6dde3"
        // Everybody at once only while the whole directory is stored (it is not paged in).
        CheckBox {
            id: all
            objectName: "groupSelectAll"
            x: 8
            y: 6
            visible: orgarchcontroller.getType() === 0
            text: "全选"
            font.pixelSize: 12
            checked: groupView.selected > 0 && groupView.selected >= groupView.allCount - 1
            onClicked: {
                groupView.chooseAll(checked)
                // The tick follows the choice, also when it was refused.
                checked = Qt.binding(function() { return groupView.selected > 0 && groupView.selected >= groupView.allCount - 1 })
            }
        }
        Text {
            objectName: "groupSelectedCount"
            anchors.right: clearLink.left
            anchors.rightMargin: 10
            anchors.verticalCenter: all.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: "已选择 " + groupView.selected + " 人"
        }
        Text {
            id: clearLink
            objectName: "groupClearChoice"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: all.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#54b3e1"
            text: "清空"
            MouseArea {
                anchors.fill: parent
                onClicked: groupView.clearChoice()
            }
        }
        SelectionTree {
            id: picker
            objectName: "groupPicker"
            anchors.top: all.bottom
            anchors.topMargin: 2
            // Inside the pane's border, which separates it from the records.
            x: left.border.width
            width: parent.width - 2 * left.border.width
            height: 330
            chosen: groupView.chosen
            wholeDepts: groupView.chosenDepts
            onColleagueClicked: groupView.choose(entry)
            onDeptTicked: groupView.chooseDept(deptno)
        }
        Rectangle {
            id: pickedRule
            anchors.top: picker.bottom
            x: 8
            width: parent.width - 16
            height: 1
            color: "#e1e6ea"
        }
        ListView {
            id: pickedList
            objectName: "groupChosen"
            anchors.top: pickedRule.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            x: left.border.width
            width: parent.width - 2 * left.border.width
            clip: true
            model: groupView.picked
            ScrollBar.vertical: ScrollBar {
                policy: pickedList.contentHeight > pickedList.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            delegate: Rectangle {
                objectName: "groupChosen_" + modelData.ekid
                width: ListView.view.width
                height: 26
                color: pickedArea.containsMouse ? "#def3fd" : "white"
                Text {
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: "#333333"
                    text: modelData.name + "  ×"
                }
                MouseArea {
                    id: pickedArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: groupView.takeOff(modelData.ekid)
                }
            }
        }
    }

    // The past group sends: "清空记录" clears them from the window.
    Item {
        id: recordsBar
        anchors.left: left.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        height: 20
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: "群发记录"
        }
        Text {
            objectName: "groupRecordsClear"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: recordList.count > 0
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#54b3e1"
            text: "清空记录"
            MouseArea {
                anchors.fill: parent
                onClicked: grouptranscontroller.cleanGroupTransMsg(groupView.ownEkid)
            }
        }
    }

    ListView {
        id: recordList
        objectName: "groupRecords"
        anchors.left: left.right
        anchors.right: parent.right
        anchors.top: recordsBar.bottom
        anchors.bottom: uploadList.top
        anchors.margins: 8
        clip: true
        spacing: 8
        // The newest at the bottom, as in a chat; a reload (a send, a deletion) shows it again.
        // Older rows are revealed seven at a time as the list is scrolled up to them.
        verticalLayoutDirection: ListView.BottomToTop
        model: groupView.records
        ScrollBar.vertical: ScrollBar {}

        // Older records, above the oldest shown.
        footer: Item {
            width: recordList.width
            height: groupView.moreRecords ? 28 : 0
            Text {
                objectName: "groupMoreRecords"
                visible: groupView.moreRecords
                anchors.centerIn: parent
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.underline: true
                color: "#54b3e1"
                text: "查看更多记录"
                MouseArea {
                    anchors.fill: parent
                    // They join above the oldest shown: the view stays where the user reads.
                    onClicked: {
                        grouptranscontroller.getMoreRecord()
                        groupView.noteRecords()
                    }
                }
            }
        }

        delegate: Rectangle {
            id: recordRow
            readonly property var ekids: String(model.gtekidlist || "").split(",").filter(function(e) { return e !== "" })
            readonly property bool picture: model.msgtype == 2 && typeof model.content === "object" && model.content !== null
            objectName: "groupRecord_" + model.id
            width: ListView.view.width
            height: recordColumn.height + 12
            radius: 6
            color: "#cfe9f7"
            Column {
                id: recordColumn
                x: 8
                y: 6
                width: parent.width - 16
                spacing: 3
                Text {
                    objectName: "groupRecordPeople"
                    width: parent.width - deleteLink.width - 8
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#666666"
                    text: (model.datetime || "") + "  群发" + ekids.length + "人(" + grouptranscontroller.getGroupTransEmpName(ekids) + ")"
                }
                // The model gives a text record as mark-up it built from escaped text; its lines as
                // they were typed.
                Text {
                    objectName: "groupRecordText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: typeof model.content === "string" ? Text.StyledText : Text.PlainText
                    font.pixelSize: 13
                    color: "#333333"
                    text: typeof model.content === "string" ? TextLines.withLineBreaks(model.content)
                                                            : groupView.attachmentCaption(model.msgtype, model.content)
                }
                // A picture opens in the viewer, which steps through the group's pictures.
                Image {
                    objectName: "groupRecordPicture"
                    visible: recordRow.picture && String(model.content.filepath || "") !== ""
                    width: Math.min(160, parent.width)
                    height: visible ? 90 : 0
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                    asynchronous: true
                    sourceSize.height: 180
                    source: visible ? String(model.content.filepath) : ""
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: groupView.openPicture(model.id, model.content)
                    }
                }
                Text {
                    objectName: "groupRecordResend"
                    visible: model.msgtype == 3 && model.msgstate == 3
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.underline: true
                    color: "#54b3e1"
                    text: "发送失败，重新发送"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: groupView.resend(Number(model.content.id || 0), model.id)
                    }
                }
            }
            Text {
                id: deleteLink
                objectName: "groupRecordDelete"
                anchors.right: parent.right
                anchors.rightMargin: 8
                y: 6
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: "#54b3e1"
                text: "删除"
                MouseArea {
                    anchors.fill: parent
                    onClicked: grouptranscontroller.delGroupTransMsgById(groupView.ownEkid, model.id)
                }
            }
        }
    }

    // Whether older records remain follows every reload of the list (a send, a clearing) and
    // every record deleted.
    Connections {
        target: groupView.records
        ignoreUnknownSignals: true
        function onModelReset() { groupView.noteRecords() }
        function onRowsRemoved() { groupView.noteRecords() }
    }

    ListView {
        id: uploadList
        objectName: "groupUploads"
        anchors.left: left.right
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
        anchors.margins: 8
        height: Math.min(count, 4) * 22
        clip: true
        model: groupView.uploads
        delegate: Item {
            objectName: "groupUpload_" + model.msgid
            width: ListView.view.width
            height: 22
            Text {
                objectName: "groupUploadText"
                anchors.left: parent.left
                anchors.right: cancelLink.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#555555"
                text: uitls.shownFileName(model.localname || "") + "  " + (model.totalsize || "") + "  " + (model.speed || "")
            }
            Text {
                id: cancelLink
                objectName: "groupUploadCancel"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#54b3e1"
                text: "取消"
                MouseArea {
                    anchors.fill: parent
                    onClicked: grouptranscontroller.cancelGroupTransFile(groupView.ownEkid, index)
                }
            }
        }
    }

    Rectangle {
        id: bottomBar
        anchors.left: left.right
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 140
        color: "#ffffff"
        border.color: "#d6dde3"
        Row {
            id: tools
            x: 10
            y: 5
            spacing: 14
            FaceButton {
                input: input
                refusal: groupView.selected === 0 ? "请先选择需要群发的成员" : ""
                onRefused: groupView.showWarning(text)
            }
            ScreenShotButton {
                owner: "group"
                refusal: groupView.selected === 0 ? "请先选择需要群发的成员" : ""
                onRefused: groupView.showWarning(text)
                onCaptured: groupView.sendFiles(fileUrls, 2)
            }
            Text {
                objectName: "groupFileButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "文件"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (groupView.canSend()) groupFileChooser.choose()
                }
            }
            Text {
                objectName: "groupPictureButton"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#54b3e1"
                text: "图片"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (groupView.canSend()) groupPictureChooser.choose()
                }
            }
            RecordButton {
                id: clipButton
                objectName: "groupRecordButton"
                mayStart: groupView.canSend
                onRecorded: grouptranscontroller.sendGroupTransFile(clip, 1, seconds)
                onFailed: groupView.showWarning("无法录音，请检查麦克风")
            }
        }
        Text {
            id: warning
            objectName: "groupWarning"
            anchors.left: tools.right
            anchors.leftMargin: 16
            y: 6
            visible: warningTimer.running
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#e05050"
        }
        Timer { id: warningTimer; interval: 4000 }
        ScrollView {
            anchors.fill: parent
            anchors.topMargin: 24
            anchors.bottomMargin: 40
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            TextArea {
                id: input
                objectName: "groupInput"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: 13
                selectByMouse: true
                Keys.onPressed: pasteStep.keyPressed(event)
                Keys.onReturnPressed: sendKeys.returnPressed(event, input, groupView.send)
                Keys.onEnterPressed: sendKeys.returnPressed(event, input, groupView.send)
                EditMenuArea {
                    edit: input
                    owner: "group"
                    paste: pasteStep.paste
                    pastable: pasteStep.pastable
                }
                // Files go as files, a picture as a picture, to the colleagues chosen.
                ClipboardPaste {
                    id: pasteStep
                    edit: input
                    maySend: groupView.canSend
                    sendFiles: function(urls) { groupView.sendFiles(urls, 3) }
                    sendPicture: function(url) { grouptranscontroller.sendGroupTransFile(url, 2) }
                }
            }
        }
        Button {
            objectName: "groupSendButton"
            anchors.right: sendKeys.left
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            height: 28
            text: "发送"
            onClicked: groupView.send()
        }
        SendKeyButton {
            id: sendKeys
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
        }
    }

    UploadDialog {
        id: groupFileChooser
        objectName: "groupFileChooser"
        onAccepted: groupView.sendFiles(fileUrls, 3)
    }
    UploadDialog {
        id: groupPictureChooser
        objectName: "groupPictureChooser"
        pictures: true
        onAccepted: groupView.sendFiles(fileUrls, 2)
    }

    DropArea {
        objectName: "groupDropArea"
        anchors.fill: parent
        onDropped: {
            var urls = []
            for (var i = 0; i < drop.urls.length; ++i) {
                if (String(drop.urls[i]).indexOf("file:///") === 0)
                    urls.push(drop.urls[i])
            }
            if (urls.length > 0 && groupView.canSend())
                groupView.sendFiles(urls, 3)
        }
    }

    CustomMessageDialog {
        id: closeQuestion
        objectName: "groupCloseQuestion"
        detailedText: "如果关闭窗口，将会终止文件传送。是否关闭窗口？"
        onAccepted: {
            hide()
            grouptranscontroller.cancelGroupTransFiles(groupView.ownEkid)
            groupView.closeAgreed = true
            groupView.close()
        }
    }

    Connections {
        target: grouptranscontroller
        // unpaired: a warning of the group sending, which only this window does.
        function onSysWarnMidDisplay(text) { groupView.showWarning(text) }
    }

    // More colleagues of a department ticked whole have been stored; a change of the directory
    // may have removed chosen ones.
    Connections {
        target: orgarchcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onUpdateSelectedEmp(parentno) {
            if (depts.isWhole(parentno))
                groupView.addWhole(parentno)
        }
        // unpaired: a list refresh: the view reads its models again.
        function onDirectoryChanged() { groupView.dropRemoved() }
    }

    // Closing (its button, Escape, the system) asks first while files upload; agreeing ends them.
    onBtnCloseClicked: {
        if (!closeAgreed && grouptranscontroller.getGroupTransFileCount(ownEkid) > 0) {
            closeQuestion.show()
            return
        }
        clipButton.abandon()
        grouptranscontroller.getSelectedCount(false, [])
        grouptranscontroller.getSelectedDept(false, [])
        recordList.model = null
        grouptranscontroller.delGroupTransMsgModel(ownEkid)
        uploadList.model = null
        grouptranscontroller.delGroupTransFileModel(ownEkid, 3)
        Qt.callLater(groupView.destroy)
    }

    Component.onCompleted: load()
}
