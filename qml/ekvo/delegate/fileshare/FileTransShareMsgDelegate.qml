import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components/styles"
import "../../components" as Components

// The records of ended shared-folder transfers, newest first, with the clearing buttons.
Item {
    id: view

    property var msgModel: null

    signal notice(string text)
    // A failed upload went again: it is in the uploads now.
    signal reuploaded()

    function stateText(state) {
        switch (state) {
        case 0: return qsTr("上传成功")
        case 1: return qsTr("下载成功")
        case 2: return qsTr("取消上传")
        case 3: return qsTr("取消下载")
        case 4: return qsTr("服务器超时")
        case 5: return qsTr("上传失败")
        case 6: return qsTr("下载失败")
        case 7: return qsTr("对方取消发送文件")
        case 8: return qsTr("对方取消接收文件")
        case 9: return qsTr("文件已不存在，无法接收")
        case 27: return qsTr("网络异常,传送失败")
        default: return ""
        }
    }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 36
        color: "#F5F5F5"
        Button {
            id: clearAll
            objectName: "clearAllRecords"
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            height: 28
            text: qsTr("清除所有记录")
            background: MyButtonStyle { control: clearAll }
            contentItem: MyButtonText { control: clearAll }
            onClicked: filesharecontroller.cleanAllFileShareMsgRecord()
        }
    }

    ListView {
        id: list
        objectName: "recordList"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        clip: true
        model: view.msgModel
        ScrollBar.vertical: MyScrollViewStyle {}
        delegate: Item {
            objectName: "recordRow" + index
            width: list.width
            height: 55

            Image {
                id: icon
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                width: 32
                height: 32
                source: "qrc" + uitls.getPixmapIconPath(suffix)
            }
            Components.FileNameText {
                id: name
                objectName: "recordName"
                anchors { left: icon.right; leftMargin: 10; top: parent.top; topMargin: 9 }
                width: parent.width * 0.4
                name: filename || ""
                font.pixelSize: 13
            }
            Text {
                anchors { left: name.left; top: name.bottom; topMargin: 4 }
                text: totalsize
                textFormat: Text.PlainText
                color: "#888888"
                font.pixelSize: 12
            }
            Text {
                id: date
                objectName: "recordDate"
                anchors { left: name.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
                width: 80
                text: editdate
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 12
            }
            Text {
                objectName: "recordState"
                anchors { left: date.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                width: 90
                text: view.stateText(filestate)
                textFormat: Text.PlainText
                color: filestate === 0 || filestate === 1 ? "#00C239" : "#FFFF3030"
                font.pixelSize: 12
            }
            Row {
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                spacing: 6
                RecordButton {
                    objectName: "reuploadRecord" + index
                    visible: filestate === 5
                    tip: qsTr("重新上传")
                    glyph: "\u21BB"
                    // The row goes with its record when the upload goes again: the view is held
                    // before the call.
                    onClicked: {
                        var records = view
                        var refusal = filesharecontroller.reuploadRecord(id)
                        if (refusal.length > 0)
                            records.notice(refusal)
                        else
                            records.reuploaded()
                    }
                }
                RecordButton {
                    objectName: "openFile" + index
                    tip: qsTr("打开文件")
                    glyph: "\u25B6"
                    onClicked: if (!filesharecontroller.openRecord(id, false)) view.notice(qsTr("文件已修改或者删除"))
                }
                RecordButton {
                    objectName: "openFolder" + index
                    tip: qsTr("打开文件夹")
                    glyph: "\u25A4"
                    onClicked: if (!filesharecontroller.openRecord(id, true)) view.notice(qsTr("文件夹已不存在"))
                }
                RecordButton {
                    objectName: "clearRecord" + index
                    tip: qsTr("清除记录")
                    glyph: "\u2715"
                    onClicked: filesharecontroller.cleanFileShareMsgRecordById(id)
                }
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: "#EEEEEE"
            }
        }
    }
}
