import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"
import "../orgcrm"

// One visit record: caption, text, appointment and address, its attachments and the colleagues'
// comments, with "赞", "阅" and free comments; its author can edit and delete it. The content of
// the record window, and the work board's record panel. Everything the service or a colleague
// wrote is shown as plain text.
Item {
    id: view

    property string crmuserid: ""
    property string packid: ""
    property string vlrecordcaption: ""
    property string vlrecordcontent: ""
    property string vlrecordexecutetime: ""
    property string vlrecordaddress: ""
    property var referlist: []
    property var enclosurelist: []
    // Attachments asked for here, shown as on disk once their download has ended.
    property var downloading: ({})
    property bool own: false
    property bool editing: false
    // In a window the window follows the record list; a panel only its own record's answers.
    property bool inWindow: false

    function reload() {
        var record = orgcrmrelatedcontroller.getOrgCrmDetailMsgRecord(packid)
        if (record.packid === undefined)
            return
        vlrecordcaption = record.createdate
        vlrecordcontent = record.msgcontent
        vlrecordexecutetime = record.runtime
        vlrecordaddress = record.address
        if (record.crmuserid)
            crmuserid = record.crmuserid
        own = orgcrmrelatedcontroller.isOwnOrgCrmMsg(packid)
        reloadComments()
        reloadAttachments()
    }
    function reloadComments() { referlist = orgcrmrelatedcontroller.getOrgCrmMsgReferList(packid) }
    function reloadAttachments() { enclosurelist = orgcrmrelatedcontroller.getOrgCrmMsgEnClosureListFrmLocal(packid) }

    function listed(text) {
        for (var i = 0; i < referlist.length; ++i) {
            if (referlist[i].msgcontent === text)
                return true
        }
        return false
    }
    function sendComment(text) {
        orgcrmrelatedcontroller.editOrgCrmMsgReView({ "packid": packid, "crmuserid": crmuserid,
            "reviewcontent": text, "reviewpackid": orgcrmrelatedcontroller.createNewPickId(), "edittype": 0 })
    }

    function startEdit() {
        editor.fill({ "msgcontent": vlrecordcontent, "runtime": vlrecordexecutetime, "address": vlrecordaddress },
                    orgcrmrelatedcontroller.getOrgCrmMsgWarnList(packid), enclosurelist,
                    orgcrmrelatedcontroller.getOrgCrmEnClosureMd5ListByPackId(packid))
        editing = true
    }
    function saveEdit() {
        if (!editor.checkSave(crmuserid, false))
            return
        var edit = editor.editMap(crmuserid, packid, 1, false)
        orgcrmrelatedcontroller.editOrgCrmMsg(edit)
        vlrecordcontent = edit.msg
        vlrecordexecutetime = edit.runtime
        vlrecordaddress = edit.address
        enclosurelist = edit.enclosurelist.filter(function(entry) { return entry.editstatus !== 2 })
        editing = false
    }

    Component.onCompleted: own = orgcrmrelatedcontroller.isOwnOrgCrmMsg(packid)

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: a change of the record shown, wherever it was made: the view reads it again.
        function onRecvOrgCrmMsgResult(packId) { if (!view.inWindow && packId === view.packid) view.reload() }
        // unpaired: a change of the record shown, wherever it was made: the view reads it again.
        function onRecvOrgCrmMsgReViewResult(packId) { if (packId === view.packid) view.reloadComments() }
        // unpaired: a change of the record shown, wherever it was made: the view reads it again.
        function onRefreshOrgCrmVisitingRecord(packId) { if (packId === view.packid) view.reloadAttachments() }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: view.editing ? editColumn.height : column.height
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: parent.width
            spacing: 10
            visible: !view.editing

            Text {
                objectName: "recordCaption"
                text: view.vlrecordcaption
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
            }
            TextEdit {
                objectName: "recordContent"
                width: parent.width
                text: view.vlrecordcontent
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
            }
            Text {
                objectName: "recordRunTime"
                text: "预约时间：" + view.vlrecordexecutetime
                textFormat: Text.PlainText
                color: "#555555"
            }
            Text {
                objectName: "recordAddress"
                width: parent.width
                visible: view.vlrecordaddress !== ""
                text: "地址：" + view.vlrecordaddress
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#555555"
            }

            Repeater {
                objectName: "recordAttachments"
                model: view.enclosurelist
                delegate: Row {
                    spacing: 8
                    Image {
                        width: 24
                        height: 24
                        source: "qrc" + uitls.getPixmapIconPath(modelData.enclosuresuffix || "")
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "attachmentName"
                        width: column.width - 150
                        text: uitls.shownFileName(modelData.enclosurename || "")
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: "#1a5fb4"
                        anchors.verticalCenter: parent.verticalCenter
                        MouseArea {
                            anchors.fill: parent
                            onDoubleClicked: orgcrmrelatedcontroller.openOrgCrmEnClosureFile(view.packid,
                                modelData.enclosuremd5)
                        }
                    }
                    Button {
                        objectName: "attachmentDownload"
                        text: "下载"
                        visible: modelData.enclosureloadstatus !== 0 && !view.downloading[modelData.enclosuremd5]
                        onClicked: {
                            var asked = view.downloading
                            asked[modelData.enclosuremd5] = true
                            view.downloading = asked
                            orgcrmrelatedcontroller.downEnClosureFile(view.crmuserid, view.packid, modelData)
                        }
                    }
                }
            }

            Text {
                objectName: "commentCount"
                text: "点评(" + view.referlist.length + ")"
                font.bold: true
            }
            Repeater {
                objectName: "recordComments"
                model: view.referlist
                delegate: Column {
                    width: column.width
                    Text {
                        text: modelData.reviewname + "  " + modelData.editdate
                        textFormat: Text.PlainText
                        color: "#888888"
                    }
                    Text {
                        objectName: "commentText"
                        width: parent.width
                        text: modelData.msgcontent
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
            }

            Text { text: "我的点评"; font.bold: true }
            TextArea {
                id: input
                objectName: "commentInput"
                width: parent.width
                height: 80
                placeholderText: "请输入你的评论"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                background: Rectangle { border.color: "#cccccc" }
                onTextChanged: if (length > 200) remove(200, length)
            }
            Text {
                text: "还可以输入%1字".arg(200 - input.length)
                color: "#888888"
            }
            Row {
                id: actions
                spacing: 8
                // The buttons share the row's width: none lies past the window's edge.
                readonly property int buttons: view.own ? 5 : 3
                readonly property real buttonWidth: Math.min(100, (column.width - spacing * (buttons - 1)) / buttons)
                Button {
                    objectName: "praiseButton"
                    width: actions.buttonWidth
                    text: "赞"
                    onClicked: if (!view.listed("[赞]")) view.sendComment("[赞]")
                }
                Button {
                    objectName: "readButton"
                    width: actions.buttonWidth
                    text: "阅"
                    onClicked: if (!view.listed("[阅]") && !view.listed("[已阅]")) view.sendComment("[阅]")
                }
                Button {
                    objectName: "commentButton"
                    width: actions.buttonWidth
                    text: "点评"
                    onClicked: {
                        var text = input.text.trim()
                        if (text === "")
                            return
                        view.sendComment(text)
                        input.text = ""
                    }
                }
                Button {
                    objectName: "editButton"
                    width: actions.buttonWidth
                    text: "编辑"
                    visible: view.own
                    onClicked: view.startEdit()
                }
                Button {
                    objectName: "deleteButton"
                    width: actions.buttonWidth
                    text: "删除"
                    visible: view.own
                    onClicked: orgcrmrelatedcontroller.editOrgCrmMsg({ "edittype": 2, "crmuserid": view.crmuserid,
                        "packid": view.packid, "iswarn": 0 })
                }
            }
        }

        Column {
            id: editColumn
            width: parent.width
            spacing: 12
            visible: view.editing

            NewCrmUserRecordRect {
                id: editor
                objectName: "crmRecordEditor"
                width: parent.width
                height: implicitHeight
                alert: alert
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                Button { objectName: "crmRecordSave"; text: "保存(S)"; onClicked: view.saveEdit() }
                Button { objectName: "crmRecordCancel"; text: "取消"; onClicked: view.editing = false }
            }
        }
    }
    Shortcut { enabled: view.editing; sequence: "Alt+S"; onActivated: view.saveEdit() }
    Shortcut { enabled: view.editing; sequence: "Alt+C"; onActivated: view.editing = false }
    Alert { id: alert }
}
