import QtQuick 2.15
import "../components"

// One row of a plan list (80 pixels): the caption with the state in red, the content on one
// line, "来源：" with the sources and the last change. clicked(index) on a click.
Rectangle {
    id: row

    property bool current: ListView.isCurrentItem
    // The grade letter at the right end of the caption line (schedules).
    property string grade: ""
    property string namePrefix: "planRow"
    readonly property var stateTexts: ({ 5: "(过期)", 2: "(中止)", 3: "(取消)" })

    signal clicked(int index)

    function sourceText(sources) {
        var parts = []
        for (var i = 0; i < (sources || []).length; ++i) {
            var source = sources[i]
            parts.push(source.srctype === "2" ? String(source.srcname)
                       : source.srctype === "0" ? "项目：" + source.srcname : "")
        }
        return parts.join("，")
    }

    objectName: namePrefix + index
    width: ListView.view ? ListView.view.width : 300
    height: 80
    color: area.containsMouse && !current ? "#def3fd" : "white"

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
        anchors { fill: parent; leftMargin: 12; rightMargin: 10; topMargin: 8 }
        spacing: 6
        Item {
            width: parent.width
            height: 18
            Text {
                id: captionText
                objectName: row.namePrefix + "Caption"
                width: Math.min(implicitWidth, parent.width - stateText.width - gradeText.width - 12)
                text: model.caption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14
                font.bold: true
                color: "black"
            }
            Text {
                id: stateText
                anchors { left: captionText.right; leftMargin: 6 }
                text: row.stateTexts[model.editstatus] || ""
                color: "red"
                font.pixelSize: 13
            }
            Text {
                id: gradeText
                anchors.right: parent.right
                text: row.grade
                color: "red"
                font.pixelSize: 13
                font.bold: true
            }
        }
        Text {
            width: parent.width
            text: String(model.content).replace(/\n/g, " ")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            color: "black"
        }
        Item {
            width: parent.width
            height: 16
            Text {
                anchors { left: parent.left; right: dateText.left; rightMargin: 6 }
                text: "来源：" + row.sourceText(model.srclist)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#666666"
                font.pixelSize: 12
            }
            Text {
                id: dateText
                anchors.right: parent.right
                text: model.lastdate
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 12
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#e6e6e6"
    }
    Rectangle {
        visible: !row.current
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: "#cccccc"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked(index)
    }
}
