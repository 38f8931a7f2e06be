import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// What the plan and schedule editors share: the title (at most 12 characters), the content (at
// most 1000), start and end, the sources (colleagues and own open plans) and the people a record
// is given to, each chosen in a colleague selection dialog. `options` rows stand between the
// content and the dates, `moreOptions` below the people. texts() builds the texts the service
// keeps.
Item {
    id: editor

    readonly property int titleMax: 12
    readonly property int contentMax: 1000
    property var alert: null
    property string funccaption: ""
    property string titlePlaceholder: ""
    property string assignLabel: "执行人:"
    property string namePrefix: "record"
    property alias caption: titleField.text
    property alias content: contentBox.text
    property alias startdate: startField.text
    property alias enddate: endField.text
    property alias dateTools: dateToolRow.data
    property alias options: optionRows.data
    property alias moreOptions: moreRows.data
    property string strUserId: orgarchcontroller.getEmpByPhone(root.loginorgid, root.loginphone).userid || ""
    // Chosen plans: {"srctype": "0", "srcname", "srcid"}.
    property var srclist: []

    function now(days) {
        var moment = new Date()
        moment.setDate(moment.getDate() + days)
        return Qt.formatDateTime(moment, "yyyy-MM-dd hh:mm:ss")
    }

    function reset() {
        caption = ""
        content = ""
        startField.text = now(0)
        endField.text = now(1)
        srclist = []
        sourceFarm.init()
        assignFarm.init()
    }

    // Sources and the people given the record, from a record of the list models.
    function fill(record) {
        reset()
        caption = record.caption || ""
        content = record.content || ""
        startField.text = record.startdate || ""
        endField.text = record.enddate || ""
        var plans = []
        var sources = record.srclist || []
        for (var i = 0; i < sources.length; ++i) {
            if (sources[i].srctype === "2")
                sourceFarm.append({ "contactekid": sources[i].ekid, "contactname": sources[i].srcname,
                                    "contactphone": sources[i].phone || core.getPhoneByEkid(String(sources[i].ekid)) })
            else if (sources[i].srctype === "0")
                plans.push({ "srctype": "0", "srcname": sources[i].srcname, "srcid": sources[i].srcid })
        }
        srclist = plans
        appendRecords(assignFarm, record.userlist)
    }

    function appendRecords(farm, records) {
        records = records || []
        for (var i = 0; i < records.length; ++i) {
            if (records[i].ekid === undefined || String(records[i].ekid) === "")
                continue
            farm.append({ "contactekid": records[i].ekid, "contactname": records[i].name,
                          "contactphone": records[i].phone, "userid": records[i].userid })
        }
    }

    function userIds(farm) {
        var ids = []
        for (var i = 0; i < farm.selectmodel.count; ++i) {
            var entry = farm.selectmodel.get(i)
            var userid = orgarchcontroller.getEmpByEkid(Number(root.loginorgid), String(entry.contactekid)).userid
            if (userid)
                ids.push(userid)
        }
        return ids
    }

    // {"srclist", "userlist"}: "2:" + user id per colleague source (the own when none), then "0:" +
    // plan id per plan; the people's user ids (the own when none).
    function texts() {
        var sources = userIds(sourceFarm).map(function(id) { return "2:" + id })
        if (sources.length === 0)
            sources.push("2:" + strUserId)
        for (var i = 0; i < srclist.length; ++i)
            sources.push("0:" + srclist[i].srcid)
        var people = userIds(assignFarm)
        return { "srclist": sources.join(";"), "userlist": people.length ? people.join(";") : strUserId }
    }

    // Checks content and dates; false with the reason shown.
    function valid() {
        if (content.trim() === "") {
            alert.show("内容不能为空")
            return false
        }
        var verdict = core.verifyDate(startdate, enddate)
        if (verdict !== 0) {
            alert.show(["", "开始时间格式有误", "截止时间格式有误", "截止时间应晚于开始时间"][verdict])
            return false
        }
        return true
    }

    function chipsOf(farm) {
        var chips = []
        for (var i = 0; i < farm.selectmodel.count; ++i)
            chips.push({ "name": farm.selectmodel.get(i).contactname, "farm": farm, "index": i })
        return chips
    }

    function addColleague(farm) {
        if (root.isexperience) {
            root.experienceTrigger()
            return
        }
        farm.show()
        farm.raise()
    }

    function pickPlans() {
        var picker = Qt.createComponent("../SelectedPlanView.qml").createObject(editor, { "selection": srclist.slice() })
        if (!picker)
            return
        picker.okClicked.connect(function(selection) { editor.srclist = selection })
        picker.show()
    }

    Column {
        anchors.fill: parent
        spacing: 8
        TextFieldLine {
            id: titleField
            objectName: editor.namePrefix + "TitleField"
            width: parent.width
            placeholderText: editor.titlePlaceholder
            onTextChanged: {
                if (length > editor.titleMax) {
                    text = text.substring(0, editor.titleMax)
                    if (editor.alert)
                        editor.alert.show("标题最长%1个字".arg(editor.titleMax))
                }
            }
        }
        Text {
            anchors.right: parent.right
            textFormat: Text.StyledText
            text: "还可以输入<font color=\"green\">%1</font>字".arg(editor.contentMax - contentBox.textArea.length)
            color: "grey"
            font.pixelSize: 12
        }
        Rectangle {
            width: parent.width
            height: 130
            border.color: "#cccccc"
            EditBox {
                id: contentBox
                objectName: editor.namePrefix + "ContentBox"
                anchors.fill: parent
                anchors.margins: 1
                maximumLength: editor.contentMax
                placeholderText: "仅输入内容时，前12字默认为标题"
            }
        }
        Column {
            id: optionRows
            width: parent.width
            spacing: 8
        }
        Row {
            id: dateRow
            spacing: 6
            Text { text: "起止时间："; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
            TextFieldLine {
                id: startField
                objectName: editor.namePrefix + "StartField"
                width: 158
                font.pixelSize: 13
                inputMask: "0000-00-00 00:00:00;_"
            }
            Text { text: "至： "; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13 }
            TextFieldLine {
                id: endField
                objectName: editor.namePrefix + "EndField"
                width: 158
                font.pixelSize: 13
                inputMask: "0000-00-00 00:00:00;_"
            }
            Row { id: dateToolRow }
        }
        ChipRow {
            objectName: editor.namePrefix + "SourceRow"
            width: parent.width
            label: "来源:"
            chips: editor.chipsOf(sourceFarm).concat(editor.srclist.map(function(plan, i) {
                return { "name": "项目：" + plan.srcname, "plan": i } }))
            addName: editor.namePrefix + "AddSource"
            onAddClicked: addMenu.popup()
            onChipClicked: {
                if (chip.plan !== undefined) {
                    var plans = editor.srclist.slice()
                    plans.splice(chip.plan, 1)
                    editor.srclist = plans
                } else {
                    chip.farm.remove(chip.index)
                }
            }
            Menu {
                id: addMenu
                MenuItem {
                    objectName: editor.namePrefix + "AddSourcePerson"
                    text: "添加人员"
                    onTriggered: editor.addColleague(sourceFarm)
                }
                MenuItem {
                    objectName: editor.namePrefix + "AddSourcePlan"
                    text: "添加计划"
                    onTriggered: editor.pickPlans()
                }
            }
        }
        ChipRow {
            objectName: editor.namePrefix + "AssignRow"
            width: parent.width
            label: editor.assignLabel
            chips: editor.chipsOf(assignFarm)
            addName: editor.namePrefix + "AddAssigned"
            onAddClicked: editor.addColleague(assignFarm)
            onChipClicked: chip.farm.remove(chip.index)
        }
        Column {
            id: moreRows
            width: parent.width
            spacing: 8
        }
    }

    SelectedOrgArchFarm { id: sourceFarm }
    SelectedOrgArchFarm { id: assignFarm; objectName: editor.namePrefix + "AssignFarm" }
}
