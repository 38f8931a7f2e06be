import QtQuick 2.15
import "../components"

// One row of a diary list: the title (the author's name in the organisation's feed), the date
// and kind, the first line of the text and, for an own diary the server has not confirmed yet,
// "等待发送". clicked() on a left click.
Rectangle {
    id: row

    readonly property int kind: Number(model.dailylogtype) || 0
    property bool current: ListView.isCurrentItem
    // The row's roles, for the view that opens it without a click.
    readonly property var entry: model

    signal clicked()

    objectName: "diaryRow_" + index
    width: ListView.view ? ListView.view.width : 280
    height: 72
    color: current ? "#dbe8f7" : (index % 2 ? "#f7f7f7" : "white")

    Resource { id: resource }

    // The current row's mark, in the skin colour.
    Rectangle {
        objectName: "currentRowMark"
        visible: row.current
        width: 4
        height: parent.height
        color: resource.skinColor
    }
    Column {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
        spacing: 3
        Row {
            width: parent.width
            spacing: 8
            Text {
                width: parent.width - dateText.width - 8
                text: model.caption || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14
                font.bold: true
                color: "#333333"
            }
            Text {
                id: dateText
                text: String(model.createdate || "").substring(0, 10) + " "
                      + (row.kind === 0 ? "日报" : row.kind === 1 ? "周报" : "月报")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#999999"
            }
        }
        Text {
            width: parent.width
            text: String(model.content || "").split("\n")[0]
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: "#666666"
        }
        Text {
            objectName: "diaryUnsent_" + index
            visible: Number(model.datasrc) === 3 && !(Number(model.diaryid) > 0)
            text: "等待发送"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#e6a23c"
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
