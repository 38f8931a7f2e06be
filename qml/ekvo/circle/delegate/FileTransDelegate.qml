import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// One transfer of the circle's "文件传送" list: name, speed, sizes and progress; "接收" and
// "另存为" for a received file not started yet, "取消" for every row.
Rectangle {
    id: row

    property var entry: ({})
    property int rowIndex: 0
    property string circleid: ""
    property string timeText: ""

    signal receive(int index)
    signal saveAs(int index)
    signal cancel(int index)

    readonly property bool toReceive: !entry.send && !entry.clickbtn

    height: 74
    color: "#ffffff"
    border.color: "#e3eaef"

    FileNameText {
        objectName: "transName"
        x: 10
        y: 6
        width: parent.width - 120
        font.pixelSize: 13
        color: "#333333"
        name: row.entry.localname || ""
    }
    Text {
        objectName: "transState"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 6
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#888888"
        text: row.entry.filetrantype === 2 && row.entry.clickbtn ? "离线传输中..." : row.timeText
    }
    ProgressBar {
        objectName: "transProgress"
        x: 10
        y: 28
        width: parent.width - 20
        from: 0
        to: 1
        value: Number(row.entry.progress || 0)
    }
    Text {
        objectName: "transSpeed"
        x: 10
        y: 48
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#888888"
        text: (row.entry.speed || "") + "  " + (row.entry.donesize || "") + "/" + (row.entry.totalsize || "")
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 48
        spacing: 10
        Text {
            objectName: "transReceive"
            visible: row.toReceive
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#2f8fd0"
            text: "接收"
            MouseArea { anchors.fill: parent; onClicked: row.receive(row.rowIndex) }
        }
        Text {
            objectName: "transSaveAs"
            visible: row.toReceive
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#2f8fd0"
            text: "另存为"
            MouseArea { anchors.fill: parent; onClicked: row.saveAs(row.rowIndex) }
        }
        Text {
            objectName: "transCancel"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#2f8fd0"
            text: "取消"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    parent.visible = false
                    row.cancel(row.rowIndex)
                }
            }
        }
    }
}
