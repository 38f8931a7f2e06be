import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "views/diaryanswers.js" as DiaryAnswers

// Writing a work diary, or changing one of the user's (edit(diary, attachments)): its kind, title
// and text, the colleagues and circles it goes to (for a new one those of the newest own diary at
// first), and up to five attachments, uploaded as soon as they are picked (a file refused for its
// size or as attached already is told here). "工作总结" pastes the day's own progress reports.
// Saving stores the diary on this computer and sends it (again and again until the server has
// it), and shares it into the circles it newly goes to. While `teller` (the detail of the diary
// window that opened it) is there, it takes the service's answer, saved(dailylogid, edittype)
// follows and the window goes; once it is gone the window stays until the answer comes, tells it,
// and goes a moment later (a refused change stays to be read; closing it leaves the diary stored and
// sent again).
FramelessWindow {
    id: composer

    property string orgid: ""
    property var colleagues: []
    property var circles: []
    // The attachments picked here, and those the diary being changed keeps.
    property var attachments: []
    property var kept: []
    // The own diary being changed (the diary list's roles); null while a new one is written.
    property var editing: null
    // The moment of the first work summary; later ones paste only what was written since.
    property string summarySince: ""
    readonly property int mostAttachments: 5
    // Takes over the answer to the save: expectAnswer(dailylogid, edittype); null once it is gone.
    property QtObject teller: null
    // The change saved here, stored on this computer; its answer is awaited here (`asked`, by
    // dailylogid, keeping the kind of change) unless the teller took it over.
    property bool stored: false

    signal saved(string dailylogid, int edittype)

    objectName: "newDiaryView"
    title: editing ? "编辑日志" : "写日志"
    width: 620
    height: 600
    minimumWidth: 520
    minimumHeight: 480
    btnSetting: false
    btnMax: false

    onBtnMinClicked: composer.showMinimized()
    onBtnCloseClicked: composer.cancel()

    function chips(list) {
        var shown = []
        for (var i = 0; i < list.length; ++i)
            shown.push({ "name": list[i].name, "index": i })
        return shown
    }

    // The addressees of the newest own diary: its colleagues by phone, its circles by id.
    function preselect() {
        var people = []
        var phones = diarycontroller.getUserList()
        for (var i = 0; i < phones.length; ++i) {
            if (phones[i] === "")
                continue
            var emp = orgarchcontroller.getEmpByPhone(orgid, phones[i])
            people.push({ "phone": phones[i], "ekid": String(emp.ekid || ""), "name": emp.name || phones[i] })
        }
        colleagues = people
        var named = {}
        var last = diarycontroller.getLastDiary().circlelist || []
        for (var j = 0; j < last.length; ++j)
            named[last[j].circleid] = last[j].circlename
        var groups = []
        var ids = diarycontroller.getCircleList()
        for (var k = 0; k < ids.length; ++k) {
            if (ids[k] !== "")
                groups.push({ "circleid": ids[k], "name": named[ids[k]] || ids[k] })
        }
        circles = groups
    }

    function pickColleagues() {
        farm.init()
        for (var i = 0; i < colleagues.length; ++i)
            farm.append({ "contactekid": colleagues[i].ekid, "contactname": colleagues[i].name,
                          "contactphone": colleagues[i].phone })
        farm.show()
        farm.raise()
    }

    function pickCircles() {
        circleFarm.init(circles)
        circleFarm.show()
        circleFarm.raise()
    }

    // The diary's addressees and attachments as stored, to be changed here.
    function edit(diary, attachmentRows) {
        editing = diary
        kindBox.currentIndex = Number(diary.dailylogtype) || 0
        captionField.text = diary.caption || ""
        content.text = diary.content || ""
        var people = []
        var users = diary.userlist || []
        for (var i = 0; i < users.length; ++i) {
            if (users[i] && users[i].phone)
                people.push({ "phone": String(users[i].phone), "ekid": String(users[i].ekid || ""),
                              "name": users[i].name || String(users[i].phone) })
        }
        colleagues = people
        var groups = []
        var listed = diary.circlelist || []
        for (var j = 0; j < listed.length; ++j)
            groups.push({ "circleid": String(listed[j].circleid), "name": listed[j].circlename || String(listed[j].circleid) })
        circles = groups
        kept = attachmentRows || []
    }

    function takeColleagues() {
        var people = []
        for (var i = 0; i < farm.selectmodel.count; ++i) {
            var entry = farm.selectmodel.get(i)
            if (String(entry.contactphone) !== "" && String(entry.contactekid) !== root.loginekid)
                people.push({ "phone": String(entry.contactphone), "ekid": String(entry.contactekid),
                              "name": String(entry.contactname) })
        }
        colleagues = people
    }

    function removeAt(list, index) {
        var copy = list.slice()
        copy.splice(index, 1)
        return copy
    }

    function md5s() {
        return kept.concat(attachments).map(function(attachment) { return attachment.enclosuremd5 })
    }

    function addFiles(urls) {
        if (kept.length + attachments.length + urls.length > mostAttachments) {
            alert.show("上传附件最多为5个")
            return
        }
        var added = diarycontroller.addDiaryEnClosureInfoList(urls, md5s())
        for (var i = 0; i < added.length; ++i)
            diarycontroller.sendEnClosureFile(added[i])
        attachments = attachments.concat(added)
    }

    // A file refused by the controller (too large, attached already), told in a message box;
    // what is refused while it shows is added to it.
    function tellRefused(text) {
        refusals.detailedText = refusals.visible ? refusals.detailedText + "\n" + text : text
        refusals.show()
    }

    function removeAttachment(index) {
        diarycontroller.removeFileFromModel(attachments[index].enclosuremd5)
        attachments = removeAt(attachments, index)
    }

    // Whether every attachment has reached the server.
    function uploadsDone() {
        for (var i = 0; i < transfers.count; ++i) {
            if (transfers.itemAt(i).speed !== "上传成功")
                return false
        }
        return true
    }

    function summarize() {
        var today = Qt.formatDate(new Date(), "yyyyMMdd")
        var found
        if (summarySince === "") {
            found = workboardcontroller.getWorkInfosByDay(today)
            summarySince = found.nowdatetime
        } else {
            found = workboardcontroller.getWorkInfosByDayAfter(summarySince)
        }
        var lines = []
        for (var i = 0; i < found.list.length; ++i) {
            var item = found.list[i]
            lines.push(item.worktype + "「" + item.content + "」：" + item.refer)
        }
        if (lines.length === 0) {
            alert.show("今天还没有工作记录")
            return
        }
        content.text = content.text + (content.text === "" ? "" : "\n") + lines.join("\n")
    }

    // The circles the diary goes to that it did not go to before this change.
    function newCircles() {
        var before = {}
        var listed = editing ? editing.circlelist || [] : []
        for (var i = 0; i < listed.length; ++i)
            before[String(listed[i].circleid)] = true
        return circles.filter(function(circle) { return !before[String(circle.circleid)] })
    }

    function share(heading, text) {
        var message = "【" + kindBox.currentText + "】" + heading + "\n" + text
        var targets = newCircles()
        for (var i = 0; i < targets.length; ++i)
            circlecontroller.sendCircleMsg(String(targets[i].circleid), message)
    }

    function save() {
        if (stored)
            return
        var text = content.text.trim()
        if (text === "") {
            alert.show("内容不能为空")
            return
        }
        if (!uploadsDone()) {
            alert.show("附件正在上传，请稍候")
            return
        }
        var kind = kindBox.currentIndex
        var heading = captionField.text.trim()
        if (heading === "")
            heading = Qt.formatDate(new Date(), "yyyy-MM-dd") + " " + kindBox.currentText
        // A diary the server has not numbered yet is still sent as a new one.
        var diaryid = editing ? Number(editing.diaryid) || 0 : 0
        var edittype = diaryid > 0 ? 1 : 0
        var diary = { "orgid": orgid, "edittype": edittype, "diaryid": diaryid, "msgtype": 0, "caption": heading,
                      "content": text,
                      "userlist": colleagues.map(function(c) { return c.phone }).join(":"),
                      "circlelist": circles.map(function(c) { return c.circleid }).join(":"),
                      "extra": "" }
        var extra = { "dailylogid": editing ? String(editing.dailylogid) : "", "dailylogtype": kind,
                      "longitude": "0.0", "latitude": "0.0", "hight": "0.0", "addr": "" }
        if (editing)
            diarycontroller.editDiary(diary, extra, kept.concat(attachments))
        else
            diarycontroller.saveDiary(diary, extra, attachments)
        // A new diary is the newest of the own list once stored.
        var dailylogid = editing ? extra.dailylogid : String(diarycontroller.getLastDiary().dailylogid || "")
        share(heading, text)
        stored = true
        // saved() is for the window of the teller, the one that opened this: it may be gone.
        if (teller) {
            composer.saved(dailylogid, edittype)
            teller.expectAnswer(dailylogid, edittype)
            composer.destroy()
            return
        }
        asked.ask(dailylogid, edittype)
        mask.infotext = "正在保存"
        mask.visible = true
    }

    // The answer to the change saved here, told once.
    function tell(answer) {
        var result = Number(answer.result)
        var kind = asked.takeWhere(function(edittype, dailylogid) {
            return DiaryAnswers.answers(answer, dailylogid, edittype) && DiaryAnswers.text(edittype, result) !== ""
        })
        if (kind === undefined)
            return
        var text = DiaryAnswers.text(kind, result)
        mask.visible = false
        alert.show(text)
        if (Number(answer.result) === 0)
            closeLater.start()
    }

    function cancel() {
        for (var i = 0; i < attachments.length && !stored; ++i)
            diarycontroller.removeFileFromModel(attachments[i].enclosuremd5)
        composer.destroy()
    }

    Flickable {
        id: form
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; margins: 16 }
        contentHeight: fields.height
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: fields
            width: form.width
            spacing: 10

            Row {
                spacing: 10
                ComboBox {
                    id: kindBox
                    objectName: "diaryKind"
                    width: 100
                    model: ["日报", "周报", "月报"]
                }
                TextField {
                    id: captionField
                    objectName: "diaryCaption"
                    width: fields.width - kindBox.width - 10
                    placeholderText: "标题（可不填）"
                    maximumLength: 50
                    selectByMouse: true
                }
            }
            Rectangle {
                width: fields.width
                height: 200
                border.color: "#c8d6e0"
                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 2
                    TextArea {
                        id: content
                        objectName: "diaryContentInput"
                        placeholderText: "今天做了什么"
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                    }
                }
            }
            Button {
                objectName: "diaryWorkSummary"
                text: "工作总结"
                onClicked: composer.summarize()
            }
            ChipRow {
                objectName: "diaryColleagues"
                width: fields.width
                label: "发送给:"
                addName: "diaryAddColleague"
                chips: composer.chips(composer.colleagues)
                onAddClicked: composer.pickColleagues()
                onChipClicked: composer.colleagues = composer.removeAt(composer.colleagues, chip.index)
            }
            ChipRow {
                objectName: "diaryCircles"
                width: fields.width
                label: "群组:"
                addName: "diaryAddCircle"
                chips: composer.chips(composer.circles)
                onAddClicked: composer.pickCircles()
                onChipClicked: composer.circles = composer.removeAt(composer.circles, chip.index)
            }
            Row {
                spacing: 10
                Button {
                    objectName: "diaryAddAttachment"
                    text: "添加附件"
                    onClicked: fileDialog.choose()
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "最多5个，每个不超过30M"
                    textFormat: Text.PlainText
                    color: "grey"
                    font.pixelSize: 12
                }
            }
            Repeater {
                model: composer.kept
                delegate: Rectangle {
                    objectName: "diaryKept_" + index
                    width: fields.width
                    height: 30
                    color: "#f7f7f7"
                    Text {
                        objectName: "diaryKeptName"
                        anchors { left: parent.left; leftMargin: 8; right: keptRemove.left; verticalCenter: parent.verticalCenter }
                        text: uitls.shownFileName(modelData.enclosurename || "") + "  " + String(modelData.enclosuresize || "")
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: 12
                    }
                    Text {
                        id: keptRemove
                        objectName: "diaryKeptRemove_" + index
                        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        text: "×"
                        font.pixelSize: 16
                        color: "#e53935"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: composer.kept = composer.removeAt(composer.kept, index)
                        }
                    }
                }
            }
            Repeater {
                id: transfers
                model: diarycontroller.getFileListModel()
                delegate: Rectangle {
                    property string speed: model.speed
                    objectName: "diaryUpload_" + index
                    width: fields.width
                    height: 30
                    color: "#f7f7f7"
                    Text {
                        objectName: "diaryUploadName"
                        anchors { left: parent.left; leftMargin: 8; right: removeText.left; verticalCenter: parent.verticalCenter }
                        text: uitls.shownFileName(model.localname || "") + "  " + model.totalsize + "  " + model.speed
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: 12
                    }
                    Text {
                        id: removeText
                        objectName: "diaryUploadRemove_" + index
                        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        text: "×"
                        font.pixelSize: 16
                        color: "#e53935"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                for (var i = 0; i < composer.attachments.length; ++i) {
                                    if (composer.attachments[i].enclosuremd5 === model.remotename)
                                        composer.removeAttachment(i)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 10
        Button {
            objectName: "diarySave"
            text: "保存(S)"
            onClicked: composer.save()
        }
        Button {
            objectName: "diaryCancel"
            text: "取消(C)"
            onClicked: composer.cancel()
        }
    }
    Shortcut {
        sequence: "Alt+S"
        onActivated: composer.save()
    }
    UploadDialog {
        id: fileDialog
        onAccepted: composer.addFiles(fileUrls)
    }
    SelectedOrgArchFarm {
        id: farm
        objectName: "diaryColleagueFarm"
        onFinished: composer.takeColleagues()
    }
    SelectedCircleFarm {
        id: circleFarm
        objectName: "diaryCircleFarm"
        onFinished: composer.circles = circleFarm.chosen()
    }
    PendingAnswers {
        id: asked
        handOver: DiaryAnswers.handOver
    }
    Connections {
        target: diarycontroller
        // unpaired: a picked file refused, told by the composer shown.
        function onUploadEnClosureErrAlert(errStr) { composer.tellRefused(errStr) }
        function onManageResult(answer) { composer.tell(answer) }
    }
    CustomMessageDialog {
        id: refusals
        objectName: "diaryRefusalDialog"
        rejectable: false
        onAccepted: hide()
    }
    // No time limit: an unanswered change is sent again until the service has it.
    MaskLayerView {
        id: mask
        account: 0
    }
    Timer {
        id: closeLater
        interval: 1500
        onTriggered: composer.destroy()
    }
    Alert { id: alert }

    Component.onCompleted: {
        diarycontroller.clearFileListModel()
        preselect()
    }
}
