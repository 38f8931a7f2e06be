import QtQuick 2.15
import QtQuick.Controls 2.15
import "delegate"

// The circle's side view "文件传送": its file transfers with receiving, saving and cancelling.
// Closes itself when its list empties.
Rectangle {
    id: panel
    objectName: "fileTransView"

    property string circleid: ""
    property var fileModel: null

    signal emptied()
    signal notice(string text)

    color: "#f7f9fb"
    border.color: "#dde6ec"

    function refreshButtons() {
        receiveAll.visible = circlecontroller.hasRecvFile(circleid)
        saveAllAs.visible = receiveAll.visible
    }

    Text {
        id: title
        x: 10
        y: 8
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: "#333333"
        text: "文件传送"
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 8
        spacing: 10
        Text {
            id: receiveAll
            objectName: "transReceiveAll"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#2f8fd0"
            text: "全部接收"
            MouseArea { anchors.fill: parent; onClicked: circlecontroller.downloadFiles(panel.circleid) }
        }
        Text {
            id: saveAllAs
            objectName: "transSaveAllAs"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#2f8fd0"
            text: "全另存为"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    var folders = core.chooseFolder()
                    if (folders.length > 0)
                        circlecontroller.downloadFiles(panel.circleid, folders[0])
                }
            }
        }
        Text {
            objectName: "transCancelAll"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#2f8fd0"
            text: "全部取消"
            MouseArea { anchors.fill: parent; onClicked: circlecontroller.cancelFiles(panel.circleid) }
        }
    }
    ListView {
        id: list
        objectName: "fileTransList"
        anchors.top: actions.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        spacing: 2
        model: panel.fileModel
        ScrollBar.vertical: ScrollBar {}
        delegate: FileTransDelegate {
            objectName: "fileTransRow" + index
            width: ListView.view.width
            entry: model
            rowIndex: index
            circleid: panel.circleid
            timeText: circlecontroller.getDateTimeByMsgid(model.msgid)
            onReceive: circlecontroller.downloadFile(panel.circleid, index)
            onSaveAs: {
                var chosen = core.chooseDir(model.localname, model.suffix, "")
                if (chosen === "")
                    return
                // The chosen file is replaced: one that cannot go is left alone.
                if (!core.removeFile(chosen)) {
                    panel.notice("文件覆盖失败，请确认文件是否打开")
                    return
                }
                circlecontroller.downloadFile(panel.circleid, index, "file://" + chosen)
            }
            onCancel: circlecontroller.cancelFile(panel.circleid, index)
        }
        // The list emptied by its last transfer, not by a model change.
        property int lastCount: 0
        onCountChanged: {
            panel.refreshButtons()
            if (count === 0 && lastCount > 0 && panel.fileModel !== null)
                Qt.callLater(panel.emptied)
            lastCount = count
        }
    }
    Component.onCompleted: refreshButtons()
}
