import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The circle tab of the main view: the user's own circles and the organisation's, a circle
// search, creating a circle; from a circle's menu renaming and dissolving it (administrators) or
// leaving it.
Item {
    id: circlesView

    property string orgid: ""
    property string ownName: ""
    property string renamingId: ""
    property var searchResults: []
    // The words of the search shown: the circles found are asked for again when the circles
    // change, so that their member counts follow.
    property string searchedKey: ""
    // Grows at every change of the own circles, so the found circles' links read them again.
    property int ownCirclesChanges: 0

    // A circle the user is a member of is among his own circles.
    function isOwnCircle(circleid) {
        for (var row = 0; row < circlemodel.rowCount(); ++row)
            if (String(circlemodel.data(circlemodel.index(row, 0), 260)) === String(circleid))
                return true
        return false
    }

    Connections {
        target: circlemodel
        function onModelReset() { circlesView.circlesChanged() }
        function onRowsInserted() { circlesView.circlesChanged() }
        function onRowsRemoved() { circlesView.circlesChanged() }
    }
    Connections {
        target: encirclemodel
        function onModelReset() { circlesView.circlesChanged() }
    }

    function circlesChanged() {
        ++ownCirclesChanges
        if (searchResults.length > 0 && searchedKey !== "" && onlinestatcontroller.getOnlineStat() === 0)
            askSearch(searchedKey)
    }

    // Only the last search asked is shown: an earlier one's answer, come late, is dropped.
    function askSearch(key) {
        searches.clear()
        searches.ask(circlecontroller.searchCircle(key))
    }

    signal openCircle(string circleid, string name)
    signal createCircle()
    signal notice(string text)

    // "申请加入" of a found circle, made on first use.
    property var applyView: null
    function openApply(circleid, name) {
        if (!applyView) {
            applyView = Qt.createComponent("CircleApplyView.qml").createObject(null)
            if (!applyView)
                return
            applyView.sent.connect(function() { circlesView.notice("申请发送成功") })
        }
        applyView.open(circleid, name)
    }
    Component.onDestruction: if (applyView) applyView.destroy()

    function search() {
        var key = searchField.text.trim()
        if (key === "") {
            notice("请输入关键字")
            return
        }
        // Off line no answer would come: the list would stay as it is, without a word.
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            notice("您已处于离线状态，请上线后再次尝试")
            return
        }
        searchedKey = key
        askSearch(key)
    }

    Row {
        id: tools
        x: 8
        y: 6
        width: parent.width - 16
        spacing: 6
        TextField {
            id: searchField
            objectName: "circleSearchField"
            width: parent.width - searchButton.width - createButton.width - 12
            height: 28
            font.pixelSize: 12
            placeholderText: "群组名字或群组号"
            selectByMouse: true
            onAccepted: circlesView.search()
            onTextChanged: if (text === "") {
                searches.clear()
                circlesView.searchResults = []
                circlesView.searchedKey = ""
            }
        }
        Button {
            id: searchButton
            objectName: "circleSearchButton"
            width: 48
            height: 28
            text: "搜索"
            onClicked: circlesView.search()
        }
        Button {
            id: createButton
            objectName: "createCircleButton"
            width: 76
            height: 28
            text: "创建群组"
            onClicked: circlesView.createCircle()
        }
    }

    Rectangle {
        id: renamePanel
        objectName: "renamePanel"
        visible: circlesView.renamingId !== ""
        z: 5
        anchors.top: tools.bottom
        anchors.topMargin: 6
        x: 8
        width: parent.width - 16
        height: 40
        color: "#ffffff"
        border.color: "#c8d6e0"
        TextField {
            id: renameField
            objectName: "renameField"
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - renameOk.width - 18
            height: 28
            font.pixelSize: 12
            selectByMouse: true
            onAccepted: renameOk.clicked()
        }
        Button {
            id: renameOk
            objectName: "renameOk"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            height: 28
            text: "确定"
            onClicked: {
                if (renameField.text.trim() === "") {
                    circlesView.notice("请输入群组名字")
                    return
                }
                asked.ask("rename/" + circlesView.renamingId)
                circlecontroller.manageCircle({ "circleid": circlesView.renamingId, "type": 0,
                                                "info": renameField.text.trim() })
            }
        }
    }

    ListView {
        id: searchList
        objectName: "circleSearchList"
        visible: circlesView.searchResults.length > 0
        z: 4
        anchors.top: tools.bottom
        anchors.topMargin: 6
        x: 8
        width: parent.width - 16
        height: Math.min(contentHeight, 200)
        clip: true
        model: circlesView.searchResults
        delegate: Rectangle {
            width: ListView.view.width
            height: 34
            color: "#ffffff"
            border.color: "#e3eaef"
            Text {
                objectName: "circleFound_" + modelData.circleid
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16 - joinLink.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#333333"
                text: modelData.circlename + "（" + modelData.circleid + "，" + modelData.usercount + "人）"
            }
            Text {
                id: joinLink
                objectName: "joinCircle_" + modelData.circleid
                readonly property bool member: circlesView.ownCirclesChanges >= 0
                                               && circlesView.isOwnCircle(modelData.circleid)
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.underline: !member
                color: member ? "#999999" : "#54b3e1"
                text: member ? "已加入" : "加入"
                MouseArea {
                    anchors.fill: parent
                    enabled: !joinLink.member
                    onClicked: circlesView.openApply(String(modelData.circleid), modelData.circlename)
                }
            }
        }
    }

    Flickable {
        id: lists
        // Below the found circles while they show, never under them.
        anchors.top: searchList.visible ? searchList.bottom : renamePanel.visible ? renamePanel.bottom : tools.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.height
        Column {
            id: column
            width: parent.width
            Repeater {
                model: [["我的群组", circlemodel, "own"], ["企业群组", encirclemodel, "org"]]
                Column {
                    width: column.width
                    property var section: modelData
                    Rectangle {
                        width: parent.width
                        height: 26
                        color: "#e8eff4"
                        Text {
                            objectName: "circleSection_" + section[2]
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: "#52636f"
                            text: section[0] + " (" + circleRows.count + ")"
                        }
                    }
                    Repeater {
                        id: circleRows
                        model: section[1]
                        delegate: Rectangle {
                            objectName: section[2] + "Circle_" + model.circleid
                            width: column.width
                            height: 50
                            color: rowArea.containsMouse ? "#e6f2fa" : "transparent"
                            property string circlename: model.circlename
                            Image {
                                id: circlePicture
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: 34
                                height: 34
                                source: "qrc:///qml/ekvo/components/images/userpic/"
                                        + (model.circletype === 5 ? "default-userpic-group.png" : "default-userpic-circle.png")
                            }
                            Text {
                                objectName: "circleName"
                                anchors.left: circlePicture.right
                                anchors.leftMargin: 8
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                y: 8
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: "#333333"
                                text: model.circlename
                            }
                            Text {
                                anchors.left: circlePicture.right
                                anchors.leftMargin: 8
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                y: 28
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: "#888888"
                                text: model.circlenotice ? model.circlenotice : ""
                            }
                            MouseArea {
                                id: rowArea
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: Qt.LeftButton | Qt.RightButton
                                onClicked: {
                                    if (mouse.button === Qt.RightButton)
                                        core.onCircleViewMenu(model.usertype, String(model.circleid))
                                }
                                onDoubleClicked: circlesView.openCircle(String(model.circleid), model.circlename)
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: core
        // unpaired: a menu choice of the one circle list, naming its circle.
        function onRenameCircleClicked(circleId) {
            var info = circlecontroller.getCircleFromLocal(circleId)
            renameField.text = info.circlename || ""
            circlesView.renamingId = circleId
            renameField.forceActiveFocus()
        }
        // unpaired: a warning of the circle controller, told wherever the list shows.
        function onCircleErr(text) { circlesView.notice(text) }
        // unpaired: a menu choice of the one circle list, naming its circle.
        function onDelCircleClicked(circleId) {
            asked.ask("cancel/" + circleId)
            circlecontroller.cancelCircle(circleId)
        }
        // unpaired: a menu choice of the one circle list, naming its circle.
        function onQuitCircleClicked(circleId) {
            asked.ask("quit/" + circleId)
            circlecontroller.quitCircle(circleId)
        }
    }
    PendingAnswers { id: asked }
    PendingAnswers { id: searches }
    Connections {
        target: circlecontroller
        function onManageResult(result) {
            if (asked.take("rename/" + result.circleid) === undefined)
                return
            if (String(result.circleid) === circlesView.renamingId)
                circlesView.renamingId = ""
            if (result.result === 0) {
                circlecontroller.getEnCircle(circlesView.orgid)
                circlesView.notice("修改成功")
            } else {
                circlesView.notice("修改失败")
            }
        }
        function onCancelResult(answer) {
            if (asked.take("cancel/" + answer.circleid) !== undefined)
                circlesView.notice(answer.result === 0 ? "解散成功" : "解散失败")
        }
        function onQuitResult(answer) {
            if (asked.take("quit/" + answer.circleid) !== undefined)
                circlesView.notice(answer.result === 0 ? "退出成功" : "退出失败")
        }
        function onSearchCircleResult(result) {
            if (searches.take(result.requestid) !== undefined)
                circlesView.searchResults = result.result === 0 ? result.circlelist : []
        }
        // unpaired: any circle's notice saved refreshes the notices the list shows.
        function onSendNoticeResult(args) {
            if (args.result !== 0)
                return
            for (var row = 0; row < encirclemodel.rowCount(); ++row)
                circlecontroller.getNotice(String(encirclemodel.data(encirclemodel.index(row, 0), 260)))
        }
    }
}
