import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import CustomControls 1.0
import "components"

// Group sending ("群发"): departments and colleagues ticked on the left, the past group sends and
// the files uploading on the right, and the text, files, pictures or voice clip to send. The ticks
// go when the window closes; what was sent keeps its recipients.
FramelessWindow {
    id: groupView
    // Opened, the window takes what is typed next.
    onVisibleChanged: if (visible) input.forceActiveFocus()

    property string ownEkid: ""
    property string orgId: ""
    property var people: []
    // The organisation's departments: {"deptno", "name"}.
    property var depts: []
    property int selected: 0
    readonly property int mostPeople: 100
    property var records: grouptranscontroller.getGroupTransMsgModel(ownEkid, 0)
    property var uploads: grouptranscontroller.getGroupTransFileModel(ownEkid, 3)
    // The user agreed to end the uploads with the window.
    property bool closeAgreed: false

    objectName: "groupTransView"
    title: "群发"
    width: 760
    height: 596
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMax: false

    onBtnMinClicked: groupView.showMinimized()

    function load() {
        grouptranscontroller.getSelectedCount(true)
        var all = grouptranscontroller.getSelectedEmpInfoList().list || []
        var others = []
        for (var i = 0; i < all.length; ++i) {
            if (String(all[i].contactekid) !== ownEkid)
                others.push({ "ekid": String(all[i].contactekid), "name": String(all[i].contactname) })
        }
        people = others
        var units = []
        var stored = orgarchcontroller.getAllDeptFromLocal(orgId) || []
        for (var j = 0; j < stored.length; ++j)
            units.push({ "deptno": String(stored[j].deptno), "name": String(stored[j].name || "") })
        depts = units
        selected = grouptranscontroller.getSelectedCount(false, [])
    }

    // The ticked departments, in the order of the list.
    property var chosenDepts: ({})
    function tickedDepts() {
        var numbers = []
        for (var i = 0; i < depts.length; ++i) {
            if (chosenDepts[depts[i].deptno])
                numbers.push(depts[i].deptno)
        }
        return numbers
    }

    // A department ticks or unticks its colleagues with it; one sending goes to at most 100.
    function chooseDept(deptno, on) {
        if (on && chosenDepts[deptno] !== true
                && orgarchcontroller.canSelectedEmp(deptno, mostPeople - selected) === 1) {
            showWarning("每次选择人数仅限100人，请重新选择")
            return
        }
        var units = {}
        for (var key in chosenDepts)
            units[key] = chosenDepts[key]
        units[deptno] = on
        chosenDepts = units
        grouptranscontroller.getSelectedDept(false, tickedDepts())
        var next = {}
        for (var ekid in chosen)
            next[ekid] = chosen[ekid]
        var members = orgarchcontroller.getEmpFromLocal(orgId, deptno) || []
        for (var i = 0; i < members.length; ++i) {
            if (String(members[i].ekid) !== ownEkid)
                next[String(members[i].ekid)] = on
        }
        chosen = next
        tick(ticked())
    }

    // The ticked colleagues, in the order of the list.
    property var chosen: ({})
    function ticked() {
        var ekids = []
        for (var i = 0; i < people.length; ++i) {
            if (chosen[people[i].ekid])
                ekids.push(people[i].ekid)
        }
        return ekids
    }

    function choose(ekid, on) {
        var next = {}
        for (var key in chosen)
            next[key] = chosen[key]
        next[ekid] = on
        chosen = next
        tick(ticked())
    }

    function tick(ekids) {
        selected = grouptranscontroller.getSelectedCount(false, ekids)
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

    // Files on the clipboard go as files, a picture as a picture; text pastes as text.
    function paste() {
        if (clipboard.hasFiles()) {
            if (canSend())
                sendFiles(clipboard.files(), 3)
            return true
        }
        if (clipboard.hasImage()) {
            if (canSend())
                grouptranscontroller.sendGroupTransFile(clipboard.imageUrl(), 2)
            return true
        }
        return false
    }

    Clipboard { id: clipboard }

    Rectangle {
        id: left
        width: 230
        height: parent.height
        color: "#ffffff"
        border.color: "#d6dde3"
        CheckBox {
            id: all
            objectName: "groupSelectAll"
            x: 8
            y: 6
            text: "全选"
            font.pixelSize: 12
            onClicked: {
                var next = {}
                for (var i = 0; i < groupView.people.length; ++i)
                    next[groupView.people[i].ekid] = checked
                groupView.chosen = next
                var units = {}
                for (var j = 0; j < groupView.depts.length; ++j)
                    units[groupView.depts[j].deptno] = checked
                groupView.chosenDepts = units
                grouptranscontroller.getSelectedDept(checked)
                groupView.tick(groupView.ticked())
            }
        }
        Text {
            objectName: "groupSelectedCount"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: all.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: "已选择 " + groupView.selected + " 人"
        }
        ListView {
            id: deptList
            objectName: "groupDepts"
            anchors.top: all.bottom
            width: parent.width
            height: Math.min(groupView.depts.length, 5) * 30
            clip: true
            model: groupView.depts
            delegate: PlainCheckBox {
                objectName: "groupDept_" + modelData.deptno
                x: 8
                width: ListView.view.width - 16
                height: 30
                font.pixelSize: 13
                font.bold: true
                text: modelData.name !== "" ? modelData.name : modelData.deptno
                checked: groupView.chosenDepts[modelData.deptno] === true
                onClicked: {
                    groupView.chooseDept(modelData.deptno, checked)
                    // The tick follows the choice, also when it was refused.
                    checked = Qt.binding(function() { return groupView.chosenDepts[modelData.deptno] === true })
                }
            }
        }
        Rectangle {
            id: deptRule
            anchors.top: deptList.bottom
            x: 8
            width: parent.width - 16
            height: 1
            color: "#e1e6ea"
        }
        ListView {
            id: peopleList
            objectName: "groupPeople"
            anchors.top: deptRule.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: groupView.people
            delegate: PlainCheckBox {
                property string ekid: modelData.ekid
                objectName: "groupEmp_" + modelData.ekid
                x: 8
                width: ListView.view.width - 16
                font.pixelSize: 13
                text: modelData.name !== "" ? modelData.name : modelData.ekid
                checked: groupView.chosen[modelData.ekid] === true
                onClicked: groupView.choose(modelData.ekid, checked)
            }
        }
    }

    ListView {
        id: recordList
        objectName: "groupRecords"
        anchors.left: left.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: uploadList.top
        anchors.margins: 8
        clip: true
        spacing: 8
        model: groupView.records
        delegate: Rectangle {
            readonly property var ekids: String(model.gtekidlist || "").split(",").filter(function(e) { return e !== "" })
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
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#666666"
                    text: (model.datetime || "") + "  群发" + ekids.length + "人(" + grouptranscontroller.getGroupTransEmpName(ekids) + ")"
                }
                // The model gives a text record as mark-up it built from escaped text.
                Text {
                    objectName: "groupRecordText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: typeof model.content === "string" ? Text.StyledText : Text.PlainText
                    font.pixelSize: 13
                    color: "#333333"
                    text: typeof model.content === "string" ? model.content : groupView.attachmentCaption(model.msgtype, model.content)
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
        }
        onCountChanged: positionViewAtEnd()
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
                Keys.onPressed: {
                    if (event.matches(StandardKey.Paste))
                        event.accepted = groupView.paste()
                }
                Keys.onReturnPressed: sendKeys.returnPressed(event, input, groupView.send)
                Keys.onEnterPressed: sendKeys.returnPressed(event, input, groupView.send)
                EditMenuArea {
                    edit: input
                    owner: "group"
                    paste: function() { if (!groupView.paste()) input.paste() }
                    pastable: function() { return input.canPaste || clipboard.hasFiles() || clipboard.hasImage() }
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
        function onSysWarnMidDisplay(text) { groupView.showWarning(text) }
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
