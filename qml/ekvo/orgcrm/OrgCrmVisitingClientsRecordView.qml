import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// One visit record of a customer: caption, text, appointment and address, its attachments and
// the colleagues' comments, with "赞", "阅" and free comments, and "删除". Everything the service
// or a colleague wrote is shown as plain text.
Window {
    id: view

    property string crmuserid: ""
    property string packid: ""
    property string orgcrmusername: ""
    property string vlrecordcaption: ""
    property string vlrecordcontent: ""
    property string vlrecordexecutetime: ""
    property string vlrecordaddress: ""
    property var referlist: []
    property var enclosurelist: []
    // Attachments asked for in this window, shown as on disk once their download has ended.
    property var downloading: ({})

    objectName: "orgCrmVisitingClientsRecordView"
    title: qsTr("客户记录-%1").arg(orgcrmusername)
    width: 480
    height: 600
    color: "white"
    flags: Qt.Window

    function reload() {
        var record = orgcrmrelatedcontroller.getOrgCrmDetailMsgRecord(packid)
        if (record.packid === undefined)
            return
        vlrecordcaption = record.createdate
        vlrecordcontent = record.msgcontent
        vlrecordexecutetime = record.runtime
        vlrecordaddress = record.address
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

    Connections {
        target: orgcrmrelatedcontroller
        function onRecvOrgCrmMsgInfo() { view.reload() }
        function onRecvOrgCrmMsgResult(packId) { if (packId === view.packid) view.close() }
        function onRecvOrgCrmMsgReViewResult(packId) { if (packId === view.packid) view.reloadComments() }
        function onRefreshOrgCrmVisitingRecord(packId) { if (packId === view.packid) view.reloadAttachments() }
    }

    onClosing: view.destroy()

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: column.height
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 10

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
                text: qsTr("预约时间：") + view.vlrecordexecutetime
                textFormat: Text.PlainText
                color: "#555555"
            }
            Text {
                objectName: "recordAddress"
                visible: view.vlrecordaddress !== ""
                text: qsTr("地址：") + view.vlrecordaddress
                textFormat: Text.PlainText
                color: "#555555"
            }

            Repeater {
                objectName: "recordAttachments"
                model: view.enclosurelist
                delegate: Row {
                    spacing: 8
                    Text {
                        objectName: "attachmentName"
                        text: modelData.enclosurename
                        textFormat: Text.PlainText
                        color: "#1a5fb4"
                        MouseArea {
                            anchors.fill: parent
                            onDoubleClicked: {
                                var local = orgcrmrelatedcontroller.getOrgCrmEnClosureLocalFile(view.packid,
                                    modelData.enclosuremd5)
                                if (local !== "")
                                    Qt.openUrlExternally("file://" + local)
                            }
                        }
                    }
                    Button {
                        objectName: "attachmentDownload"
                        text: qsTr("下载")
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
                text: qsTr("点评") + "(" + view.referlist.length + ")"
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

            Text { text: qsTr("我的点评"); font.bold: true }
            TextArea {
                id: input
                objectName: "commentInput"
                width: parent.width
                height: 80
                placeholderText: qsTr("请输入你的评论")
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                onTextChanged: if (length > 200) remove(200, length)
            }
            Text {
                text: qsTr("还可以输入%1字").arg(200 - input.length)
                color: "#888888"
            }
            Row {
                spacing: 8
                Button {
                    objectName: "praiseButton"
                    text: qsTr("赞")
                    onClicked: if (!view.listed("[赞]")) view.sendComment("[赞]")
                }
                Button {
                    objectName: "readButton"
                    text: qsTr("阅")
                    onClicked: if (!view.listed("[阅]") && !view.listed("[已阅]")) view.sendComment("[阅]")
                }
                Button {
                    objectName: "commentButton"
                    text: qsTr("点评")
                    onClicked: {
                        var text = input.text.trim()
                        if (text === "")
                            return
                        view.sendComment(text)
                        input.text = ""
                    }
                }
                Button {
                    objectName: "deleteButton"
                    text: qsTr("删除")
                    onClicked: orgcrmrelatedcontroller.editOrgCrmMsg({ "edittype": 2, "crmuserid": view.crmuserid,
                        "packid": view.packid, "iswarn": 0 })
                }
            }
        }
    }
}
