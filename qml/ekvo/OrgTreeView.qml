import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import "components"
import "delegate/message/entrypictures.js" as Pictures

// The organisation tab: one department level of the organisation tree at a time, starting at the
// organisation group; a department row opens its level, the back row returns. Colleagues show
// their post and presence (a faded picture while off line); department rows their online count.
// A level of more than one page ends in a page row. A rebuild of the chart (a change of the
// directory, presence) takes the levels below it away; the levels the user had opened open again
// once their rows are back. Above the first level stand the user's other
// devices, "我的云盘", "我的客户" and the organisation's caption; the customers' level has its add and
// search buttons, and the customer group, the level and each customer their menus. Under the
// first level stand the organisation's own window and a new organisation. While a department
// being opened still downloads, a busy indicator turns.
Item {
    id: treeView

    property string orgid: ""
    // A demo log-in: the customer menus' entries ask for a real account instead.
    property bool experience: false

    signal openChat(string ekid, string name)
    signal openCloudDisk()
    // The chat with another log-in of the user's own account.
    signal openDeviceChat(string name, string uuid)
    // The levels opened so far, the organisation's first level first: {"deptno", "name", "index"
    // (the department's node)}, the customers' level with "crm" true; the last one is shown.
    property var levels: []
    // The levels the user opened, first to last: {"deptno", "name"}, the customers' with "crm"
    // true. A rebuild leaves them, so that the view opens them again.
    property var wanted: []
    readonly property var current: levels.length > 0 ? levels[levels.length - 1] : undefined
    readonly property bool customers: current !== undefined && current.crm === true
    // The organisation group's "orgname [orgid]".
    property string orgCaption: ""
    // A department being opened is still downloading.
    property bool loading: false

    // Whether the user edits the organisation (its administrator, or a demo that asks for a real
    // account at each editing entry).
    function manages() {
        return treeView.experience || orgarchcontroller.getUserType() === 0
    }

    // The first level shown; what the user opened is opened again as it comes back.
    function reset() {
        levels = [{ "name": "", "deptno": "" }]
        Qt.callLater(treeView.restore)
    }

    function noteWanted() {
        wanted = levels.slice(1).map(function(level) {
            return level.crm === true ? { "name": level.name, "deptno": "", "crm": true }
                                      : { "name": level.name, "deptno": level.deptno }
        })
    }

    // The customer group of the chart (top-level row 2), or an invalid index before it is made.
    function customerGroup() {
        var group = treemodel.index(2, 0)
        return group.valid && String(treemodel.data(group, 281)) === "crm" ? group : treemodel.index(-1, 0)
    }

    function openCustomers() {
        if (openCustomerLevel())
            noteWanted()
    }

    function openCustomerLevel() {
        var group = customerGroup()
        if (!group.valid)
            return false
        orgcrmrelatedcontroller.buildOrgCrmTreeModel("", group)
        levels = levels.concat([{ "name": "我的客户", "deptno": "", "crm": true }])
        return true
    }

    // A level's node: the organisation group, the customer group or an opened department's.
    function levelNode(level) {
        if (level.crm === true)
            return customerGroup()
        return level.deptno === "" ? treemodel.index(1, 0) : level.index
    }

    // Shows the shown level's rows; the first level when its node is gone.
    function resolve() {
        var node = levels.length > 0 ? levelNode(levels[levels.length - 1]) : treemodel.index(1, 0)
        if (!node.valid && levels.length > 1)
            reset()
        else
            rows.rootIndex = node
    }

    function open(row) {
        openLevel(rows.modelIndex(row))
        noteWanted()
    }

    function openLevel(index) {
        var deptno = String(treemodel.data(index, 265))
        orgarchcontroller.openTreeModel(deptno, index)
        levels = levels.concat([{ "name": String(treemodel.data(index, 264)), "deptno": deptno, "index": index }])
    }

    // The row of a department under a node, or an invalid index.
    function deptRow(parent, deptno) {
        for (var row = 0; row < treemodel.rowCount(parent); ++row) {
            var index = treemodel.index(row, 0, parent)
            if (String(treemodel.data(index, 268)) === "dept" && String(treemodel.data(index, 265)) === deptno)
                return index
        }
        return treemodel.index(-1, 0)
    }

    // Opens again, level by level, what the user had opened and a rebuild took away, as far as
    // it is back.
    function restore() {
        while (levels.length > 0 && levels.length <= wanted.length) {
            var next = wanted[levels.length - 1]
            if (next.crm === true) {
                if (levels.length !== 1 || !openCustomerLevel())
                    return
                continue
            }
            var parent = levelNode(levels[levels.length - 1])
            if (!parent.valid)
                return
            var index = deptRow(parent, next.deptno)
            if (!index.valid)
                return
            openLevel(index)
        }
    }

    // Back one level; a department left is closed, so that opening it again builds it anew.
    function back() {
        if (levels.length < 2)
            return
        var left = levels[levels.length - 1]
        levels = levels.slice(0, levels.length - 1)
        noteWanted()
        if (left.crm !== true)
            orgarchcontroller.clearTreeModel(left.deptno, left.index)
    }

    function sameIndex(a, b) {
        return a.valid === b.valid && (!a.valid || (a.row === b.row && a.internalId === b.internalId))
    }

    // Rows first to last of a parent are about to go (a rebuild of the chart after a directory
    // change, a reload): a level on one of them, and every level below it, goes with them before
    // the rows do, so that the rows shown never belong to a node that is gone; they open again when
    // their rows are back. Rows of the top go with the groups: the view waits at the top until
    // they are back.
    function rowsGoing(parent, first, last) {
        var going = function(node) {
            return node.valid && sameIndex(node.parent, parent) && node.row >= first && node.row <= last
        }
        for (var i = 0; i < levels.length; ++i) {
            if (!going(levelNode(levels[i])))
                continue
            levels = levels.slice(0, Math.max(1, i))
            if (going(levelNode(levels[0])))
                rows.rootIndex = parent
            return
        }
    }

    onLevelsChanged: resolve()

    // The device group (the chart's first row), or an invalid index while the chart has none.
    function deviceGroup() {
        var group = treemodel.index(0, 0)
        return group.valid && String(treemodel.data(group, 261)) === "0" ? group : treemodel.index(-1, 0)
    }

    Connections {
        target: treemodel
        function onRowsAboutToBeRemoved(parent, first, last) { treeView.rowsGoing(parent, first, last) }
        function onRowsRemoved() { Qt.callLater(treeView.readGroups) }
        function onRowsInserted(parent) {
            if (!parent.valid)
                Qt.callLater(treeView.resolve)
            Qt.callLater(treeView.readGroups)
            Qt.callLater(treeView.restore)
        }
        function onDataChanged() { Qt.callLater(treeView.readGroups) }
        function onModelReset() { treeView.reset(); Qt.callLater(treeView.readGroups) }
    }

    // The device group's rows but the cloud disk, which has a row of its own: the phone (while no
    // other device of the account is logged in, its placeholder) and the user's other log-ins,
    // each {"platform", "uuid", "name", "title"}.
    property var devices: []

    function readOrgCaption() {
        var group = treemodel.index(1, 0)
        var caption = group.valid && String(treemodel.data(group, 261)) === "1"
            ? String(treemodel.data(group, 262)) + " [" + String(treemodel.data(group, 263)) + "]" : ""
        if (caption !== orgCaption)
            orgCaption = caption
    }

    // The devices and the organisation's caption, as the groups' rows give them.
    function readGroups() {
        readOrgCaption()
        readDevices()
    }

    function readDevices() {
        var group = deviceGroup()
        var found = []
        for (var row = 0; group.valid && row < treemodel.rowCount(group); ++row) {
            var index = treemodel.index(row, 0, group)
            var item = treemodel.data(index, 257) || {}
            if (String(item.nodetype) === "device" && String(item.platform) !== "5")
                found.push({ "platform": String(item.platform), "uuid": String(item.uuid || ""),
                             "name": String(item.name || ""), "title": String(item.text || "") })
        }
        if (JSON.stringify(found) !== JSON.stringify(devices))
            devices = found
    }

    // The row of a colleague on the shown level, -1 when none.
    function rowOf(ekid) {
        for (var row = 0; row < rows.count; ++row)
            if (String(treemodel.data(rows.modelIndex(row), 271)) === ekid)
                return row
        return -1
    }

    DelegateModel {
        id: rows
        model: treemodel
        delegate: Rectangle {
            id: row
            objectName: row.pageRow ? "treePageRow"
                : row.customer ? "customerRow_" + model.contactname
                : "treeRow_" + (model.nodetype === "emp" ? model.contactekid : "dept" + model.deptno)
            width: ListView.view ? ListView.view.width : 0
            height: model.nodetype === "emp" ? 48 : 36
            color: rowArea.containsMouse ? "#e6f2fa" : "transparent"
            readonly property bool customer: model.itemtype === "crm"
            readonly property bool colleague: model.nodetype === "emp" && !customer
            readonly property bool pageRow: model.nodetype === "page"
            readonly property bool offline: colleague && (model.userstat === 1 || onlinestatcontroller.getOnlineStat() !== 0)

            PersonPicture {
                id: picture
                objectName: "rowPicture"
                visible: row.colleague
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64)
                ekid: row.colleague ? String(model.contactekid) : ""
                orgid: treeView.orgid
                opacity: row.offline ? 0.35 : 1
            }
            Column {
                visible: !row.pageRow
                anchors.left: row.colleague ? picture.right : parent.left
                anchors.leftMargin: 10
                anchors.right: stateText.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "rowName"
                    width: parent.width
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: "#333333"
                    // A colleague with the post in brackets ("[成员]" without one).
                    text: row.customer ? String(model.contactname) + (model.contactcompany ? "  " + model.contactcompany : "")
                        : row.colleague ? String(model.contactname) + " [" + (model.post ? String(model.post) : "成员") + "]"
                        : String(model.deptname || model.name || "")
                }
                Text {
                    objectName: "rowPhone"
                    visible: row.colleague && text !== ""
                    width: parent.width
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: "#999999"
                    text: row.colleague ? String(model.contactphone || "") : ""
                }
            }
            // A department's "(online/members)", left out while it has no members.
            Text {
                id: stateText
                objectName: "rowState"
                visible: !row.pageRow && text !== ""
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: row.offline || (!row.colleague && !(model.onlineusercount > 0)) ? "#999999" : "#2a9d3c"
                text: row.customer ? String(model.contactphone || "")
                    : row.colleague ? (row.offline ? "离线" : (model.onlinephone === 1 && model.onlinepc !== 1 ? "手机在线" : "在线"))
                    : (model.nodetype === "dept" && model.usercount > 0
                       ? "(" + (model.onlineusercount > 0 ? model.onlineusercount : 0) + "/" + model.usercount + ")" : "")
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                enabled: !row.pageRow
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: {
                    if (mouse.button === Qt.RightButton) {
                        if (row.customer)
                            core.onEmpArchMenu(true, treeView.experience, "crm", "", String(model.userid),
                                String(model.contactphone || ""), Number(model.usertype || 0))
                        else if (row.colleague)
                            core.onEmpArchMenu(treeView.manages(), treeView.experience, "org", String(model.deptno || ""),
                                String(model.contactekid), String(model.contactphone || ""), Number(model.usertype || 0))
                        else if (model.nodetype === "dept")
                            core.onDeptArchMenu(treeView.manages(), treeView.experience, "org", String(model.deptno))
                    } else if (row.customer) {
                        core.openCrmEmpCardClicked(String(model.userid), String(model.contactphone || ""))
                    } else if (model.nodetype === "dept") {
                        treeView.open(index)
                    }
                }
                onDoubleClicked: if (mouse.button === Qt.LeftButton && row.colleague)
                                     treeView.openChat(String(model.contactekid), String(model.contactname))
            }
            // The department's further rows: the page shown of how many, and the turns.
            Loader {
                active: row.pageRow
                anchors.centerIn: parent
                sourceComponent: PageBar {
                    prefix: "tree"
                    currentPage: Number(model.currentpage)
                    totalPage: Number(model.totalpage)
                    // The user's own step: a department that was not back on the page left is not
                    // opened on the next.
                    onPrevious: {
                        treeView.noteWanted()
                        orgarchcontroller.prePage(String(model.parentno), model.parentnode, currentPage - 1)
                    }
                    onNext: {
                        treeView.noteWanted()
                        orgarchcontroller.nextPage(String(model.parentno), model.parentnode, currentPage + 1)
                    }
                }
            }
        }
    }

    Rectangle {
        id: backRow
        objectName: "treeBack"
        visible: treeView.levels.length > 1
        width: parent.width
        height: visible ? 30 : 0
        color: "#eef3f7"
        Text {
            objectName: "treeBackText"
            anchors.verticalCenter: parent.verticalCenter
            x: 10
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#54b3e1"
            text: "< " + (treeView.current ? treeView.current.name : "")
        }
        // The customers' level is the customer root: a right click offers "刷新" and "添加客户".
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: {
                if (mouse.button === Qt.LeftButton)
                    treeView.back()
                else if (treeView.customers)
                    core.onOrgCrmMenu()
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            visible: treeView.customers
            Repeater {
                model: [{ "name": "addCustomerButton", "text": "添加客户" }, { "name": "searchCustomerButton", "text": "搜索客户" }]
                Text {
                    objectName: modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#54b3e1"
                    text: "[" + modelData.text + "]"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (modelData.name === "addCustomerButton")
                                core.newCrmEmpClicked("")
                            else
                                core.searchCrmEmpClicked()
                        }
                    }
                }
            }
        }
    }

    // Above the organisation's first level: the own cloud disk and the customer group.
    Component {
        id: spaceRows
        Column {
            width: list.width
            visible: treeView.levels.length === 1
            height: visible ? implicitHeight : 0
            // A double click opens the phone's window, or the chat with that device.
            Repeater {
                model: treeView.devices
                Rectangle {
                    id: device
                    readonly property bool phone: modelData.platform === "-1"
                    objectName: phone ? "treeRow_myPhone" : "treeRow_device_" + modelData.uuid
                    width: parent.width
                    height: 48
                    color: deviceArea.containsMouse ? "#e6f2fa" : "transparent"
                    Item {
                        id: devicePicture
                        x: 10
                        width: 32
                        height: 32
                        anchors.verticalCenter: parent.verticalCenter
                        Image {
                            anchors.centerIn: parent
                            source: "qrc:///qml/ekvo/delegate/images/onlinestatus-"
                                    + (/^(-1|.*[01])$/.test(modelData.platform) ? "phone" : "pc") + ".png"
                        }
                    }
                    Column {
                        anchors.left: devicePicture.right
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: "deviceTitle"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: "#333333"
                            text: modelData.title
                        }
                        Text {
                            objectName: "deviceName"
                            width: parent.width
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            color: "#999999"
                            text: modelData.name
                        }
                    }
                    MouseArea {
                        id: deviceArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onDoubleClicked: {
                            if (device.phone)
                                orgarchcontroller.openMyPhoneView()
                            else
                                treeView.openDeviceChat(modelData.name, modelData.uuid)
                        }
                    }
                }
            }
            Rectangle {
                objectName: "treeRow_cloudDisk"
                width: parent.width
                height: 48
                color: cloudArea.containsMouse ? "#e6f2fa" : "transparent"
                Image {
                    id: cloudPicture
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:///qml/ekvo/images/cloud.png"
                }
                Column {
                    anchors.left: cloudPicture.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: "#333333"
                        text: "我的云盘"
                    }
                    Text {
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: "#999999"
                        text: "个人云存储，企业、部门、群组共享"
                    }
                }
                MouseArea {
                    id: cloudArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onDoubleClicked: treeView.openCloudDisk()
                }
            }
            Rectangle {
                objectName: "treeRow_customers"
                width: parent.width
                height: 36
                color: customersArea.containsMouse ? "#e6f2fa" : "transparent"
                Text {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#333333"
                    text: "我的客户"
                }
                // The customer group: a click opens its level, a right click offers "添加客户" and
                // "搜索客户".
                MouseArea {
                    id: customersArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: {
                        if (mouse.button === Qt.RightButton)
                            core.onDeptArchMenu(true, treeView.experience, "crm", "")
                        else
                            treeView.openCustomers()
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: "#e0e6eb"
            }
            Text {
                objectName: "treeRow_org"
                visible: treeView.orgCaption !== ""
                x: 10
                width: parent.width - 20
                height: visible ? 30 : 0
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.bold: true
                color: "#333333"
                text: treeView.orgCaption
            }
        }
    }

    // Beside the rows of the organisation's first level: the organisation's own menu.
    MouseArea {
        objectName: "treeOrgArea"
        anchors.fill: list
        acceptedButtons: Qt.RightButton
        onClicked: {
            if (treeView.levels.length === 1)
                core.onOrgArchMenu(treeView.manages(), treeView.experience)
        }
    }

    // What keeps the directory from loading, until an answer is read again.
    Rectangle {
        id: directoryStatus
        objectName: "directoryStatus"
        anchors.top: backRow.bottom
        visible: orgarchcontroller.directoryProblem !== ""
        width: parent.width
        height: visible ? statusText.implicitHeight + 12 : 0
        color: "#fdf2f2"
        Text {
            id: statusText
            objectName: "directoryStatusText"
            x: 10
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: "#d9534f"
            text: orgarchcontroller.directoryProblem
        }
    }

    ListView {
        id: list
        objectName: "treeList"
        anchors.top: directoryStatus.bottom
        anchors.bottom: orgBar.top
        width: parent.width
        clip: true
        model: rows
        header: spaceRows
        ScrollBar.vertical: ScrollBar {}
    }

    // Under the organisation's first level: its own window and a new organisation.
    Rectangle {
        id: orgBar
        objectName: "orgBar"
        visible: treeView.levels.length === 1
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? 32 : 0
        color: "#eef3f7"
        Row {
            anchors.centerIn: parent
            spacing: 16
            Repeater {
                model: [{ "name": "organizationButton", "text": "组织信息" },
                        { "name": "newOrganizationButton", "text": "创建组织" }]
                Text {
                    objectName: modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#54b3e1"
                    text: "[" + modelData.text + "]"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (modelData.name === "organizationButton")
                                core.organizationClicked()
                            else if (treeView.experience)
                                core.experienceTrigger()
                            else
                                core.newOrganizationClicked()
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "treeBusy"
        anchors.centerIn: list
        visible: treeView.loading
        width: busyRow.width + 24
        height: 44
        radius: 4
        color: "#f0f4f7"
        border.color: "#d6dde3"
        Row {
            id: busyRow
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                width: 28
                height: 28
                running: treeView.loading
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#666666"
                text: "正在加载部门人员…"
            }
        }
    }

    // Waits for the department announced by loadDeptEmpInfo; without an answer in time the view
    // says so and stops waiting.
    Timer {
        id: loadTimer
        onTriggered: {
            treeView.loading = false
            treeAlert.show("加载部门人员超时")
        }
    }

    Connections {
        target: orgarchcontroller
        // unpaired: the directory loading, shown while it lasts.
        function onLoadDeptEmpInfo() {
            treeView.loading = true
            loadTimer.interval = orgarchcontroller.deptLoadWaitMs()
            loadTimer.restart()
        }
        // unpaired: the directory loading, shown while it lasts.
        function onLoadCompleteResult() {
            loadTimer.stop()
            treeView.loading = false
        }
    }

    Alert {
        id: treeAlert
        objectName: "treeAlert"
        timerInterval: 2000
    }

    Text {
        objectName: "noCustomers"
        anchors.centerIn: list
        visible: treeView.customers && rows.count === 0
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#999999"
        text: "还没有客户，点击“添加客户”添加"
    }

    Component.onCompleted: {
        reset()
        readGroups()
    }
}
