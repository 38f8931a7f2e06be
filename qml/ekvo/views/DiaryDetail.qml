import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"
import "diaryanswers.js" as DiaryAnswers

// One diary: its title, author and date, text, addressees, attachments (a click opens one,
// fetching it first when it is not on this computer, its download's state beside it) and
// comments, with a box to comment on a colleague's diary, and "编辑" and "删除" for an own one.
// show(diary) fills it from a map of the diary list roles ("caption", "content", "createdate",
// "dailylogtype", "dailylogid", "diaryid", "phone", "userlist", "circlelist") plus "title" and
// "own"; the comments are asked of the server at once. An own diary follows its changes. The
// service's answers to the changes started here (expectAnswer() adds those of other doors) are
// told once each.
Rectangle {
    id: pane

    property var diary: ({})
    property string orgid: ""
    property string ownEkid: ""
    property var attachments: []
    property var comments: []
    property int commentCount: 0
    property var alert: null
    // dailylogid -> edit type of each own change whose answer is told here.
    // The editor opened here last, and the diary it changes.
    property var editor: null
    property string editorFor: ""
    // The own diary shown has been deleted.
    property bool gone: false
    readonly property bool own: diary.own === true
    readonly property string dailylogid: String(diary.dailylogid || "")
    readonly property string authorEkid: own ? ownEkid : core.getEkidbyPhone(String(diary.phone || ""), orgid)
    readonly property int diaryid: Number(diary.diaryid) || 0
    readonly property int kind: Number(diary.dailylogtype) || 0

    objectName: "diaryDetail"
    color: "white"

    function show(entry) {
        diary = entry
        gone = false
        commentInput.text = ""
        reload()
        var ask = { "orgid": orgid, "diaryid": diaryid }
        if (!own)
            ask.phone = String(diary.phone || "")
        if (diaryid > 0)
            diarycontroller.referDetails(ask)
    }

    function reload() {
        attachments = diarycontroller.getOneDiaryEnClosure(dailylogid)
        comments = diaryid > 0 ? diarycontroller.getOneDiaryRefers(authorEkid, diaryid) : []
        commentCount = diaryid > 0 ? diarycontroller.getOneDiaryRefersCount(authorEkid, diaryid) : 0
    }

    function namesOf(list, key) {
        var names = []
        for (var i = 0; list && i < list.length; ++i) {
            if (list[i] && list[i][key])
                names.push(list[i][key])
        }
        return names.join("、")
    }

    function say(text) {
        if (alert)
            alert.show(text)
    }

    function expectAnswer(id, edittype) {
        asked.ask(id, edittype)
    }

    // An answer to a change started here, told once; a change sent again is answered again.
    function tell(answer) {
        var id = DiaryAnswers.dailylogidOf(answer)
        var asks = function(edittype, key) { return key === id && DiaryAnswers.answers(answer, id, edittype) }
        if (asked.takeWhere(asks) === undefined)
            return
        var text = DiaryAnswers.text(Number(answer.edittype), Number(answer.result))
        if (text !== "")
            say(text)
    }

    // The own diary shown as stored now: changed, or gone once its deletion is answered.
    function follow() {
        if (!own || dailylogid === "")
            return
        var stored = diarycontroller.getOneDiary(dailylogid)
        if (stored.dailylogid === undefined) {
            gone = true
            return
        }
        var entry = stored
        entry.own = true
        entry.phone = ""
        entry.title = stored.caption
        entry.createdate = diary.createdate
        diary = entry
        reload()
    }

    function edit() {
        if (!editor || editorFor !== dailylogid) {
            // It lives on its own: closing the diary leaves what is being written.
            // The answer to its save is told here while this pane is there, else in the editor.
            editor = root.createOnItsOwn("NewDiaryView.qml", { "orgid": orgid, "teller": pane })
            if (!editor)
                return
            editorFor = dailylogid
            editor.edit(diary, attachments)
        }
        editor.show()
        editor.raise()
        editor.requestActivate()
    }

    function remove() {
        expectAnswer(dailylogid, 2)
        diarycontroller.manageDiaries({ "orgid": orgid, "edittype": 2, "diaryid": diaryid },
                                      { "dailylogid": dailylogid, "dailylogtype": kind })
    }

    function isAttachment(md5) {
        for (var i = 0; i < attachments.length; ++i) {
            if (attachments[i].enclosuremd5 === md5)
                return true
        }
        return false
    }

    // The attachment's file as recorded; fetched into the default folder when it is not there.
    function openAttachment(attachment) {
        var id = String(diary.dailylogid || "")
        if (diarycontroller.openEnClosureFile(id, attachment.enclosuremd5))
            return
        if (diarycontroller.downEnClosureFile(id, attachment.enclosuremd5) === 1) {
            if (!diarycontroller.openEnClosureFile(id, attachment.enclosuremd5))
                say("无法打开文件")
            return
        }
        say("正在下载附件")
    }

    function sendComment() {
        var text = commentInput.text.trim()
        if (text === "") {
            say("评论内容不能为空")
            return
        }
        asked.ask("refer/" + diaryid)
        diarycontroller.referDiary({ "orgid": orgid, "diaryid": diaryid, "phone": String(diary.phone || ""),
                                     "refer": text, "extra": "" })
        commentInput.text = ""
        reload()
    }

    // The changes started here (by dailylogid, keeping the kind of change) and the comments sent.
    PendingAnswers {
        id: asked
        // A change whose answer comes once the pane is gone is told where the user is; the
        // handling entries ("refer/...") are not.
        handOver: function(key, edittype) {
            return key.indexOf("refer/") === 0 ? null : DiaryAnswers.handOver(key, edittype)
        }
    }
    Connections {
        target: diarycontroller
        function onManageResult(answer) { pane.tell(answer) }
        // unpaired: a list refresh: the own diary shown follows what is stored.
        function onRefreshOwnDiaries() { pane.follow() }
        // unpaired: details name their diary; the pane reads again those of the one shown.
        function onRecvDetails(answer) {
            if (Number(answer.diaryid) === pane.diaryid)
                pane.reload()
        }
        function onReferResult(answer) {
            if (asked.take("refer/" + Number(answer.diaryid)) !== undefined && Number(answer.result) !== 0)
                pane.say("评论失败")
        }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: commentBar.top; margins: 16 }
        contentHeight: body.height
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            width: scroller.width
            spacing: 10

            Text {
                objectName: "diaryGone"
                visible: pane.gone
                text: "此日志已删除"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#999999"
            }
            Text {
                objectName: "diaryTitle"
                width: parent.width
                text: pane.diary.title || pane.diary.caption || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 18
                color: "#434341"
            }
            Text {
                objectName: "diaryDate"
                text: String(pane.diary.createdate || "").substring(0, 10) + "  "
                      + (pane.kind === 0 ? "日报" : pane.kind === 1 ? "周报" : "月报")
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#999999"
            }
            SplitLine { width: parent.width }
            MyTextLine {
                objectName: "diaryContent"
                width: parent.width
                text: pane.diary.content || ""
                font.pixelSize: 15
            }
            Text {
                objectName: "diaryAddressees"
                width: parent.width
                visible: text !== ""
                text: {
                    var names = [pane.namesOf(pane.diary.userlist, "name"), pane.namesOf(pane.diary.circlelist, "circlename")]
                        .filter(function(part) { return part !== "" })
                    return names.length > 0 ? "发送给：" + names.join("、") : ""
                }
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: "#666666"
            }
            Text {
                visible: pane.attachments.length > 0
                text: "附件（" + pane.attachments.length + "）"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#333333"
            }
            Repeater {
                model: pane.attachments
                delegate: Rectangle {
                    objectName: "diaryAttachment_" + index
                    width: body.width
                    height: 36
                    color: attachmentMouse.containsMouse ? "#eef6fb" : "#f7f7f7"
                    Text {
                        objectName: "diaryAttachmentName"
                        anchors { left: parent.left; leftMargin: 10; right: openText.left; verticalCenter: parent.verticalCenter }
                        text: uitls.shownFileName(modelData.enclosurename || "") + "  " + String(modelData.enclosuresize || "")
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: 13
                    }
                    Text {
                        id: openText
                        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        text: "打开"
                        color: "#0099ff"
                        font.pixelSize: 13
                    }
                    MouseArea {
                        id: attachmentMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pane.openAttachment(modelData)
                    }
                }
            }
            // The downloads of this diary's attachments (the composer's uploads share the list).
            Repeater {
                model: diarycontroller.getFileListModel()
                delegate: Text {
                    objectName: "diaryTransfer_" + index
                    visible: !model.send && pane.isAttachment(model.remotename)
                    width: body.width
                    text: uitls.shownFileName(model.localname || "") + "  " + String(model.speed)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 12
                    color: "#666666"
                }
            }
            SplitLine { width: parent.width }
            Text {
                objectName: "diaryCommentCount"
                text: "评论（" + pane.commentCount + "）"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#333333"
            }
            Repeater {
                model: pane.comments
                delegate: Column {
                    objectName: "diaryComment_" + index
                    width: body.width
                    spacing: 2
                    Text {
                        text: (modelData.name || modelData.phone || "") + "  " + (modelData.referdate || "")
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#999999"
                    }
                    Text {
                        objectName: "diaryCommentText_" + index
                        width: parent.width
                        text: modelData.refer || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: "#333333"
                    }
                }
            }
        }
    }
    Row {
        id: changes
        objectName: "diaryChanges"
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        visible: pane.own && !pane.gone && pane.dailylogid !== ""
        spacing: 8
        Button {
            objectName: "diaryEdit"
            text: "编辑"
            onClicked: pane.edit()
        }
        // A diary the server has not numbered yet is deleted once it has.
        Button {
            objectName: "diaryDelete"
            text: "删除"
            enabled: pane.diaryid > 0
            onClicked: {
                // A message left from before goes, not to stand over the question.
                if (pane.alert)
                    pane.alert.visible = false
                deleteQuestion.show()
            }
        }
    }
    Row {
        id: commentBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        height: pane.own ? (changes.visible ? changes.height : 0) : 34
        visible: !pane.own && pane.diaryid > 0
        spacing: 8
        TextField {
            id: commentInput
            objectName: "diaryCommentInput"
            width: parent.width - sendButton.width - 8
            placeholderText: "写评论"
            selectByMouse: true
            onAccepted: pane.sendComment()
        }
        Button {
            id: sendButton
            objectName: "diaryCommentSend"
            text: "评论"
            onClicked: pane.sendComment()
        }
    }
    CustomMessageDialog {
        id: deleteQuestion
        objectName: "diaryDeleteQuestion"
        detailedText: "确定要删除此日志“" + (pane.diary.caption || "") + "”？"
        onAccepted: {
            hide()
            pane.remove()
        }
    }
}
