import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "../components"

// Creating a circle: its name (the user's name and "的群组" at first) and up to 200 colleagues,
// picked from the contact search or with "添加" in the colleague picker (departments, pages,
// whole departments); a click on a chosen colleague takes him off again. The circle is made
// first, its members sent once it exists. With addTo set, the colleagues picked join that
// existing circle instead; its members stay chosen.
Window {
    id: view

    Shortcut {
        sequence: "Escape"
        // Closed once the key event is done: the window may be destroyed as it closes.
        onActivated: Qt.callLater(view.close)
    }
    objectName: "circleCreateView"

    property string orgid: ""
    property string orgname: ""
    property string ownName: ""
    // The colleagues chosen: the picker's list.
    readonly property var chosen: memberFarm.selectmodel
    property string newCircleId: ""
    property int ticks: 0
    property bool waiting: false
    // The circle that the picked colleagues join; empty when a new circle is made.
    property string addTo: ""
    // Adding: the circle's stored members come first in chosen; so many of them, and their card
    // and role by ekid.
    property int existing: 0
    property var members: ({})
    readonly property int mostMembers: 200

    // The circle's chat opens with the outcome: this window closes as it comes.
    signal created(string circleid, string name, string outcome)

    width: 420
    height: 520
    color: "#f4f6f8"
    title: addTo !== "" ? "添加群组成员" : "创建群组"

    function reset() {
        addTo = ""
        nameField.text = ownName + "的群组"
        memberFarm.lockedEkids = []
        memberFarm.init()
        members = {}
        existing = 0
        newCircleId = ""
        memberSearch.text = ""
    }

    function showNotice(text) {
        notice.text = text
        noticeBox.visible = true
        noticeTimer.restart()
    }

    // The card text of a chosen colleague: name, sex, post, company, address, phone, tel.
    function cardOf(entry) {
        return [entry.contactname, "0", entry.post || "", view.orgname, "", entry.contactphone || "", ""].join(":")
    }

    // Adding to a circle starts from its stored members, which keep their card and role.
    onAddToChanged: {
        var stored = addTo === "" ? [] : circlecontroller.getCircleUserFromLocal(addTo)
        var kept = {}
        var ekids = []
        memberFarm.clear()
        for (var i = 0; i < stored.length; ++i) {
            var ekid = String(stored[i].userekid)
            kept[ekid] = { "usertype": Number(stored[i].usertype) || 0, "card": stored[i].username }
            ekids.push(ekid)
            memberFarm.append({ "contactekid": ekid, "contactname": stored[i].name || ekid,
                                "contactphone": stored[i].phone || "" })
        }
        members = kept
        memberFarm.lockedEkids = ekids
        existing = memberFarm.selectmodel.count
    }

    // A colleague found by the search.
    function choose(entry) {
        if (memberFarm.indexOf(entry.contactekid) >= 0)
            return
        if (chosen.count >= mostMembers) {
            showNotice("超出最大选择人数限制，请重新选择")
            return
        }
        memberFarm.append(entry)
    }

    function startWaiting() {
        waiting = true
        ticks = 0
        waitTimer.start()
    }

    function stopWaiting() {
        waiting = false
        waitTimer.stop()
    }

    function sendMembers() {
        var list = []
        for (var i = 0; i < chosen.count; ++i) {
            var entry = chosen.get(i)
            var member = members[String(entry.contactekid)]
            list.push({ "userekid": Number(entry.contactekid), "usertype": member ? member.usertype : 0,
                        "name": member ? member.card : cardOf(entry) })
        }
        asked.ask("members/" + newCircleId)
        circlecontroller.manageCircleUser({ "type": 0, "circleid": Number(newCircleId), "userlist": list })
    }

    function finish(text) {
        stopWaiting()
        circlecontroller.getEnCircle(orgid)
        view.created(newCircleId, nameField.text.trim(), text)
        view.close()
    }

    Column {
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        Text {
            visible: view.addTo === ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#333333"
            text: "群组名字"
        }
        TextField {
            id: nameField
            objectName: "circleNameField"
            visible: view.addTo === ""
            width: parent.width
            height: 30
            font.pixelSize: 13
            selectByMouse: true
        }
        Item {
            width: parent.width
            height: 26
            Text {
                objectName: "chosenCount"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#333333"
                text: "选择成员（已选 " + view.chosen.count + " 人）"
            }
            Button {
                objectName: "chooseMembersButton"
                anchors.right: parent.right
                height: 26
                text: "添加"
                onClicked: {
                    memberFarm.show()
                    memberFarm.raise()
                }
            }
        }
        // The chosen colleagues; a click takes one off, except a member of the circle.
        Flickable {
            id: chipsView
            width: parent.width
            height: Math.min(chips.implicitHeight, 104)
            contentHeight: chips.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {
                policy: chipsView.contentHeight > chipsView.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            Flow {
                id: chips
                objectName: "chosenMembers"
                width: parent.width
                spacing: 4
                Repeater {
                    model: view.chosen
                    Rectangle {
                        readonly property bool locked: memberFarm.isLocked(model.contactekid)
                        objectName: "chosenMember_" + model.contactekid
                        width: chip.implicitWidth + 12
                        height: 22
                        radius: 11
                        color: chipArea.containsMouse && !locked ? "#bfe0f2" : "#d8ecf7"
                        Text {
                            id: chip
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: "#2b5d78"
                            text: parent.locked ? model.contactname : model.contactname + " ×"
                        }
                        MouseArea {
                            id: chipArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: memberFarm.remove(index)
                        }
                    }
                }
            }
        }
        TextField {
            id: memberSearch
            objectName: "memberSearchField"
            width: parent.width
            height: 30
            font.pixelSize: 12
            placeholderText: "搜索同事：姓名、拼音、电话"
            selectByMouse: true
            onTextChanged: contactlistcontroller.searchContactFormLocal(text.trim())
        }
        ListView {
            id: results
            objectName: "memberResults"
            width: parent.width
            // Down to the buttons.
            height: Math.max(60, view.height - 12 - y - 56)
            clip: true
            visible: memberSearch.text.trim() !== ""
            model: selectedcontactlistmodel
            Connections {
                target: selectedcontactlistmodel
                // New results start at the top.
                function onRowsReplaced() { results.positionViewAtBeginning() }
            }
            delegate: Rectangle {
                objectName: "memberResult" + index
                width: ListView.view.width
                // Colleagues only; a row's height follows what it holds, not whether its list shows.
                readonly property bool colleague: model.contactnodetype === "emp" && String(model.contactekid) !== ""
                height: colleague ? 36 : 0
                visible: colleague
                color: resultArea.containsMouse ? "#e6f2fa" : "#ffffff"
                Text {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    elide: Text.ElideRight
                    textFormat: Text.StyledText
                    font.pixelSize: 13
                    color: "#333333"
                    text: model.highlightname + "  " + model.contactphone
                }
                MouseArea {
                    id: resultArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: view.choose({ "contactekid": String(model.contactekid), "contactname": model.contactname,
                                             "contactphone": String(model.contactphone).replace(/<[^>]*>/g, ""),
                                             "post": model.contactpost })
                }
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        spacing: 8
        Button {
            objectName: "createOk"
            text: "确定"
            enabled: !view.waiting
            onClicked: {
                if (view.addTo !== "") {
                    // Nobody new: nothing to ask the service.
                    if (view.chosen.count <= view.existing) {
                        view.close()
                        return
                    }
                    view.newCircleId = view.addTo
                    view.startWaiting()
                    view.sendMembers()
                    return
                }
                var name = nameField.text.trim()
                if (name === "") {
                    view.showNotice("请输入群组名字")
                    return
                }
                view.startWaiting()
                asked.ask(circlecontroller.saveCircle({ "type": 1, "name": name, "roomtype": 5, "property": 1,
                                                        "orgid": Number(view.orgid) }))
            }
        }
        Button {
            text: "取消"
            onClicked: view.close()
        }
    }

    Rectangle {
        id: noticeBox
        visible: false
        z: 10
        anchors.centerIn: parent
        width: notice.width + 24
        height: 32
        radius: 4
        color: "#cc333333"
        Text {
            id: notice
            objectName: "createNotice"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#ffffff"
        }
        Timer {
            id: noticeTimer
            interval: 2000
            onTriggered: noticeBox.visible = false
        }
    }

    Timer {
        id: waitTimer
        interval: 500
        repeat: true
        onTriggered: {
            if (++view.ticks < 31)
                return
            view.stopWaiting()
            view.showNotice("操作超时!")
        }
    }

    PendingAnswers { id: asked }
    Connections {
        target: circlecontroller
        enabled: view.waiting
        function onSaveCircleResult(result) {
            if (asked.take(result.requestid) === undefined)
                return
            if (result.result !== 0) {
                view.stopWaiting()
                view.showNotice("创建群组失败!")
                return
            }
            view.newCircleId = String(result.circleid)
            if (view.chosen.count === 0) {
                view.finish("创建群组成功!")
                return
            }
            view.sendMembers()
        }
        function onManageCircleUserResult(result) {
            if (result.type !== 0 || asked.take("members/" + result.circleid) === undefined)
                return
            if (result.result === 0) {
                view.finish(view.addTo !== "" ? "添加人员成功" : "提交成员列表,成功创建群组!")
            } else {
                view.stopWaiting()
                view.showNotice(view.addTo !== "" ? "添加人员失败" : "提交成员列表失败!")
            }
        }
    }

    SelectedOrgArchFarm {
        id: memberFarm
        objectName: "circleMemberFarm"
        most: view.mostMembers
        protectOwn: false
    }
}
