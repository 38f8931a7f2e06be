import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The plan editor, for a new plan and for changing one: the shared record fields, the type (which
// fills in its period), the executors and the readers.
RecordEditor {
    id: editor

    readonly property var typeTexts: ["项目", "周计划", "月计划", "季度计划", "年计划", "其他"]
    property alias plantype: typeBox.currentIndex

    funccaption: functioncontroller.getFunctionName(1)
    titlePlaceholder: "输入" + funccaption + "名称"
    assignLabel: "执行人:"
    namePrefix: "plan"

    function resetPlan() {
        reset()
        typeBox.currentIndex = 0
        readerFarm.init()
    }

    function fillPlan(plan) {
        fill(plan)
        typeBox.currentIndex = Math.max(0, Number(plan.plantype) || 0)
        readerFarm.init()
        appendRecords(readerFarm, plan.refererlist)
    }

    // The edit request of the fields; the readers' user ids go as "referlist" (empty when none).
    function request(editType, planid) {
        var all = texts()
        return { "orgid": root.loginorgid, "edittype": editType, "planid": planid, "plantype": plantype,
                 "msgtype": 0, "caption": caption, "content": content, "startdate": startdate, "enddate": enddate,
                 "srclist": all.srclist, "userlist": all.userlist, "referlist": userIds(readerFarm).join(";"),
                 "extra": "" }
    }

    options: Row {
        spacing: 6
        Text { text: "类型："; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
        ComboBox {
            id: typeBox
            objectName: "planTypeBox"
            width: 110
            model: editor.typeTexts
            delegate: ItemDelegate {
                objectName: "planType" + index
                width: typeBox.width
                text: modelData
            }
            onActivated: {
                var period = plancontroller.getTypeRange(index)
                editor.startdate = period.startdate
                editor.enddate = period.enddate
            }
        }
    }
    moreOptions: ChipRow {
        objectName: "planReaderRow"
        width: parent.width
        label: "查阅人:"
        chips: editor.chipsOf(readerFarm)
        onAddClicked: editor.addColleague(readerFarm)
        onChipClicked: chip.farm.remove(chip.index)
        SelectedOrgArchFarm {
            id: readerFarm
            protectOwn: false
        }
    }
}
