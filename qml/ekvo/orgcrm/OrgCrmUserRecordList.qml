import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// "客户记录": the visit records of one customer, newest appointment first, closed by the row of
// the customer's creation; "新建" and the four quick records. Shared by the customer card and the
// work board's customer panel.
Column {
    id: list

    property string crmuserid: ""
    property string crmusername: ""
    property var customer: ({})
    property var records: []

    spacing: 6

    function reload() {
        records = crmuserid === "" ? [] : orgcrmrelatedcontroller.getOrgCrmGeneralMsgList(crmuserid)
    }

    function openNew() {
        // Record windows live on their own: closing the card leaves them open.
        var window = root.createOnItsOwn("orgcrm/NewVisitingClientsRecordView.qml", { "crmuserid": crmuserid })
        if (!window)
            return
        window.show()
        window.requestActivate()
    }

    function openRecord(packid) {
        var window = root.createOnItsOwn("orgcrm/OrgCrmVisitingClientsRecordView.qml",
            { "crmuserid": crmuserid, "packid": packid, "orgcrmusername": crmusername })
        if (!window)
            return
        window.reload()
        window.visibility = Window.AutomaticVisibility
        window.requestActivate()
    }

    function addQuick(text) {
        orgcrmrelatedcontroller.editOrgCrmMsg({ "crmuserid": crmuserid, "edittype": 0,
            "packid": orgcrmrelatedcontroller.createNewPickId(), "msg": text,
            "runtime": Qt.formatDateTime(new Date(), "yyyy-MM-dd hh:mm:ss"), "address": "", "iswarn": 0,
            "isenclosure": 0 })
    }

    onCrmuseridChanged: reload()
    Component.onCompleted: reload()

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRecvOrgCrmMsgInfo() { list.reload() }
        // unpaired: a list refresh: the view reads its models again.
        function onRecvOrgCrmMsgResult(packId) { list.reload() }
    }

    Label { text: "客户记录"; font.bold: true }
    Row {
        spacing: 6
        Button { objectName: "crmRecordNew"; width: 72; text: "新建"; onClicked: list.openNew() }
        Repeater {
            model: [{ "name": "电话", "record": "[电话]" }, { "name": "短信", "record": "[短信]" },
                    { "name": "邮件", "record": "[邮件]" }, { "name": "拜访", "record": "[拜访]" }]
            delegate: Button {
                objectName: "crmRecordQuick_" + modelData.name
                width: 64
                text: modelData.name
                onClicked: list.addQuick(modelData.record)
            }
        }
    }
    Repeater {
        objectName: "crmRecordRows"
        model: list.records
        delegate: Rectangle {
            objectName: "crmRecordRow" + index
            width: list.width
            height: rowColumn.height + 12
            color: rowMouse.containsMouse ? "#eef4fb" : "#f7f7f7"
            Column {
                id: rowColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 6 }
                spacing: 2
                Text {
                    objectName: "crmRecordText"
                    width: parent.width
                    text: modelData.msgcontent || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                }
                Row {
                    spacing: 8
                    Text { text: modelData.runtime || ""; textFormat: Text.PlainText; color: "#888888" }
                    Text { text: modelData.ekidname || ""; textFormat: Text.PlainText; color: "#888888" }
                    Label {
                        objectName: "crmRecordWarnMark"
                        visible: modelData.iswarn > 0
                        text: "提醒"
                        color: "white"
                        leftPadding: 4
                        rightPadding: 4
                        background: Rectangle { color: "#e5a50a"; radius: 2 }
                    }
                    Label {
                        objectName: "crmRecordAttachmentMark"
                        visible: modelData.enclosurecount > 0
                        text: "附件"
                        color: "white"
                        leftPadding: 4
                        rightPadding: 4
                        background: Rectangle { color: "#3584e4"; radius: 2 }
                    }
                }
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: list.openRecord(modelData.packid)
            }
        }
    }
    Rectangle {
        objectName: "crmRecordCreated"
        width: list.width
        height: createdColumn.height + 12
        color: "#f7f7f7"
        Column {
            id: createdColumn
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 6 }
            spacing: 2
            Text { text: "添加新客户" }
            Text {
                text: (list.customer.createdate || "") + "  " + (list.customer.createname || "")
                textFormat: Text.PlainText
                color: "#888888"
            }
        }
    }
}
