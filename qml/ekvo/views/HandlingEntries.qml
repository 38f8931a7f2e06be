import QtQuick 2.15

// The handling entries of a plan or schedule ({"name", "completionrate", "isdiary", "referdate",
// "refer"}), one block each: the author with the progress, the diary mark and the date, then the
// text ("已查阅未点评" when empty).
Column {
    id: entries

    property var list: []
    property string namePrefix: "entry"

    function progressText(rate) {
        rate = Number(rate) || 0
        return rate === 0 ? "(办理中)" : rate === 100 ? "(完成100%)" : "(办理中%1%)".arg(rate)
    }

    spacing: 8
    Text {
        text: "办理情况: "
        font.pixelSize: 13
        color: "#666666"
    }
    Repeater {
        model: entries.list
        delegate: Column {
            objectName: entries.namePrefix + index
            width: entries.width
            spacing: 2
            Item {
                width: parent.width
                height: 18
                Text {
                    objectName: entries.namePrefix + "Head" + index
                    text: String(modelData.name) + entries.progressText(modelData.completionrate)
                          + (Number(modelData.isdiary) ? "  [日志]" : "")
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#54b3e1"
                }
                Text {
                    anchors.right: parent.right
                    text: String(modelData.referdate)
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "grey"
                }
            }
            Text {
                width: parent.width
                text: String(modelData.refer) === "" ? "已查阅未点评" : String(modelData.refer)
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: 13
            }
        }
    }
}
