import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// The plan picker: the own open plans with a check box each; "确定" hands the selection
// ({"srctype": "0", "srcname", "srcid"}) to okClicked and hides, "取消" destroys the window.
Window {
    id: picker

    property var selection: []

    signal okClicked(var selection)

    objectName: "selectedPlanView"
    title: "选择项目"
    width: 250
    height: 400
    flags: Qt.Tool
    modality: Qt.ApplicationModal

    function has(planid) {
        for (var i = 0; i < selection.length; ++i)
            if (selection[i].srcid === String(planid))
                return true
        return false
    }

    function toggle(planid, caption, on) {
        var next = selection.filter(function(entry) { return entry.srcid !== String(planid) })
        if (on)
            next.push({ "srctype": "0", "srcname": caption, "srcid": String(planid) })
        selection = next
    }

    ListView {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; margins: 4 }
        clip: true
        model: planmodel
        // The caption elided on its line, the end date whole on the next: the window is narrow.
        delegate: CheckDelegate {
            id: row
            objectName: "planPickerRow_" + model.planid
            width: ListView.view.width
            text: model.caption
            checked: picker.has(model.planid)
            onToggled: picker.toggle(model.planid, model.caption, checked)
            contentItem: Column {
                readonly property real textWidth: width - row.indicator.width - row.spacing
                spacing: 2
                Text {
                    objectName: "planPickerCaption"
                    width: parent.textWidth
                    text: model.caption
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: "#333333"
                }
                Text {
                    objectName: "planPickerEndDate"
                    width: parent.textWidth
                    text: "截止：" + model.enddate
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: "#666666"
                }
            }
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; bottom: parent.bottom; margins: 8 }
        spacing: 8
        Button {
            text: "确定"
            onClicked: {
                picker.okClicked(picker.selection)
                picker.hide()
            }
        }
        Button {
            text: "取消"
            onClicked: picker.destroy()
        }
    }
    onClosing: picker.destroy()
}
