import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One diary: its title, author and date, text, addressees, attachments (a click opens one,
// fetching it first when it is not on this computer) and comments, with a box to comment on a
// colleague's diary. show(diary) fills it from a map of the diary list roles ("caption",
// "content", "createdate", "dailylogtype", "dailylogid", "diaryid", "phone", "userlist",
// "circlelist") plus "title" and "own"; the comments are asked of the server at once.
Rectangle {
    id: pane

    property var diary: ({})
    property string orgid: ""
    property string ownEkid: ""
    property var attachments: []
    property var comments: []
    property int commentCount: 0
    property var alert: null
    readonly property bool own: diary.own === true
    readonly property string authorEkid: own ? ownEkid : core.getEkidbyPhone(String(diary.phone || ""), orgid)
    readonly property int diaryid: Number(diary.diaryid) || 0
    readonly property int kind: Number(diary.dailylogtype) || 0

    objectName: "diaryDetail"
    color: "white"

    function show(entry) {
        diary = entry
        commentInput.text = ""
        reload()
        var ask = { "orgid": orgid, "diaryid": diaryid }
        if (!own)
            ask.phone = String(diary.phone || "")
        if (diaryid > 0)
            diarycontroller.referDetails(ask)
    }

    function reload() {
        attachments = diarycontroller.getOneDiaryEnClosure(String(diary.dailylogid || ""))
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
        diarycontroller.referDiary({ "orgid": orgid, "diaryid": diaryid, "phone": String(diary.phone || ""),
                                     "refer": text, "extra": "" })
        commentInput.text = ""
        reload()
    }

    Connections {
        target: diarycontroller
        function onRecvDetails(answer) {
            if (Number(answer.diaryid) === pane.diaryid)
                pane.reload()
        }
        function onReferResult(answer) {
            if (Number(answer.diaryid) === pane.diaryid && Number(answer.result) !== 0)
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
            Repeater {
                model: diarycontroller.getFileListModel()
                delegate: Text {
                    objectName: "diaryTransfer_" + index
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
        id: commentBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        height: pane.own ? 0 : 34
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
}
