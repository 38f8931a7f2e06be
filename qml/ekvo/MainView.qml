import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "delegate/message/entrypictures.js" as Pictures
import "circle"
import "components"

// The main window of the QML interface: the user's picture (a click changes it), name, signature line, presence menu
// and own card, the search box with its drop-down, and the conversation, organisation, circle,
// dial-pad and application tabs.
Window {
    id: mainView
    objectName: "mainView"
    title: "Ekvo"
    // The opener gives it the log-in window's place.
    width: 280
    height: Math.min(620, Screen.height * 0.8)
    color: "#f4f6f8"

    property string orgid: ""
    property string ownEkid: ""
    property int ownState: onlinestatcontroller.getOnlineStat()
    property var ownCard: ({})
    // The own signature line as stored, following the user's edits.
    property string ownSigned: ""
    // A demo log-in.
    property bool experience: false
    // The own picture as last announced; empty until then.
    property string ownPictureUrl: ""
    // The picture picker, made on its first use.
    property var userPicView: null

    signal openChatView(string ekid, string name)
    signal openCircleChatView(string circleid, string name)
    signal openCreateCircle()
    signal openCustomerCard(string id, string phone)
    signal openCloudDisk()
    signal openDeviceChat(string name, string uuid)

    function ownName() {
        if (ownCard.name)
            return ownCard.name
        var own = orgarchcontroller.getEmpByEkid(Number(orgid), ownEkid)
        return own.name ? own.name : ownEkid
    }

    // The stored own card, with what it leaves empty from the directory.
    function refreshOwnCard() {
        ownCard = cardcontroller.ownCard()
        nameText.text = ownName()
    }

    function refreshOwnSigned() {
        ownSigned = orgarchcontroller.getSignByEkid(ownEkid)
    }


    function search(text) {
        var key = text.trim()
        // An emptied box hides the results; the next key shows its own in the rows made for them.
        if (key === "") {
            dropDown.visible = false
            return
        }
        if (orgarchcontroller.getType() === 0) {
            contactlistcontroller.searchContactFormLocal(key)
            dropDown.visible = contactlistcontroller.getSearchModelCount() > 0
        } else {
            dropDown.visible = false
            contactlistcontroller.searchEnterpriseInfo(key)
        }
    }

    // The circle tab in front, the window brought up.
    function showCircleTab() {
        tabs.currentIndex = 2
        show()
        raise()
        requestActivate()
    }

    function openUserPicView() {
        if (!userPicView) {
            var component = Qt.createComponent("UserPicView.qml")
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return
            }
            userPicView = component.createObject(mainView, { "owner": mainView })
        }
        userPicView.ekid = ownEkid
        userPicView.open()
    }

    function showNotice(text) {
        notice.text = text
        noticeBox.visible = true
        noticeTimer.restart()
    }

    Resource { id: resource }

    Rectangle {
        id: header
        objectName: "mainHeader"
        width: parent.width
        height: 80
        color: resource.skinColor

        PersonPicture {
            id: ownPicture
            objectName: "ownPicture"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            sourceSize: Qt.size(88, 88)
            ekid: mainView.ownPictureUrl !== "" ? "" : mainView.ownEkid
            orgid: mainView.orgid
            otherSource: mainView.ownPictureUrl
            opacity: mainView.ownState === 0 ? 1 : 0.4
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: mainView.openUserPicView()
            }
        }
        Text {
            id: nameText
            objectName: "ownName"
            anchors.left: ownPicture.right
            anchors.leftMargin: 10
            anchors.right: headerButtons.left
            y: 8
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: "#ffffff"
        }
        SignatureLine {
            id: signatureLine
            objectName: "ownSigned"
            anchors.left: nameText.left
            anchors.right: headerButtons.left
            anchors.rightMargin: 4
            anchors.top: nameText.bottom
            anchors.topMargin: 3
            editable: true
            signature: mainView.ownSigned
            onEdited: signAsked.ask(orgarchcontroller.editEmpSigned(text))
        }
        PendingAnswers { id: signAsked }
        Text {
            id: stateButton
            objectName: "stateButton"
            anchors.left: nameText.left
            anchors.top: signatureLine.bottom
            anchors.topMargin: 3
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#ffffff"
            text: (mainView.ownState === 0 ? "在线" : "离线") + " ▾"
            MouseArea {
                anchors.fill: parent
                onClicked: stateMenu.popup(stateButton, 0, stateButton.height)
            }
        }
        Column {
            id: headerButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.top: parent.top
            anchors.topMargin: 12
            spacing: 6
            Row {
                anchors.right: parent.right
                spacing: 10
                Text {
                    objectName: "groupSendButton"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#ffffff"
                    text: "群发"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: orgarchcontroller.openGroupTransView()
                    }
                }
                Text {
                    objectName: "mainMenuButton"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#ffffff"
                    text: "菜单 ▾"
                    // The tray's small menu runs modally: not inside this click, which a
                    // log-out from it would end with the window under it.
                    MouseArea {
                        anchors.fill: parent
                        onClicked: Qt.callLater(systemtrayicon.onMenuButtonClicked)
                    }
                }
            }
        }
        Text {
            id: cardButton
            objectName: "ownCardButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.top: headerButtons.bottom
            anchors.topMargin: 6
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#ffffff"
            text: "我的名片"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    mainView.refreshOwnCard()
                    ownCardPanel.visible = !ownCardPanel.visible
                }
            }
        }
    }

    Menu {
        id: stateMenu
        objectName: "stateMenu"
        MenuItem {
            objectName: "stateOnline"
            text: "在线"
            onTriggered: systemtrayicon.slot_online()
        }
        MenuItem {
            objectName: "stateOffline"
            text: "离线"
            onTriggered: systemtrayicon.slot_offlineAction()
        }
    }

    TextField {
        id: searchField
        objectName: "searchField"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        height: 30
        font.pixelSize: 13
        placeholderText: "搜索：姓名、拼音、电话"
        selectByMouse: true
        onTextChanged: mainView.search(text)
        Keys.onEscapePressed: text = ""
        Keys.onDownPressed: dropDown.moveBy(1)
        Keys.onUpPressed: dropDown.moveBy(-1)
        Keys.onReturnPressed: dropDown.openCurrent()
        Keys.onEnterPressed: dropDown.openCurrent()
    }

    TabBar {
        id: tabs
        objectName: "mainTabs"
        anchors.top: searchField.bottom
        anchors.topMargin: 6
        width: parent.width
        TabButton {
            objectName: "messageTab"
            text: "消息"
        }
        TabButton {
            objectName: "orgTab"
            text: "通讯录"
        }
        TabButton {
            objectName: "circleTab"
            text: "群组"
        }
        TabButton {
            objectName: "dialTab"
            text: "拨号"
        }
        TabButton {
            objectName: "appTab"
            text: "应用"
        }
        // The applications are asked for again each time their tab is chosen on line.
        onCurrentIndexChanged: {
            if (currentIndex === 4 && mainView.ownState === 0)
                appPage.refresh()
        }
    }

    Item {
        id: pages
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        MessageView {
            objectName: "messageView"
            anchors.fill: parent
            visible: tabs.currentIndex === 0
            orgid: mainView.orgid
            onOpenCircleChatView: mainView.openCircleChatView(circleid, caption)
            onOpenChatView: mainView.openChatView(ekid, caption)
            // The other conversations open the windows Core's requests open (the root answers them).
            onOpenCircleAuthView: core.openCircleAuthView()
            onOpenNotificationView: core.openNotificationView(send)
            onOpenWorkAlertView: core.openWorkAlertView()
            onOpenOrgCrmAlertView: core.openOrgCrmAlertView()
        }
        OrgTreeView {
            id: orgTree
            objectName: "orgTreeView"
            anchors.fill: parent
            visible: tabs.currentIndex === 1
            orgid: mainView.orgid
            experience: mainView.experience
            onOpenChat: mainView.openChatView(ekid, name)
            onOpenCloudDisk: mainView.openCloudDisk()
            onOpenDeviceChat: mainView.openDeviceChat(name, uuid)
        }
        DialPadView {
            objectName: "dialPadView"
            anchors.fill: parent
            visible: tabs.currentIndex === 3
            orgid: mainView.orgid
            onOpenChat: mainView.openChatView(ekid, name)
            // The chat window opens with its call placed.
            onOpenCall: core.openChatView(ekid, name, true, false, "")
            onAlert: mainView.showNotice(text)
        }
        AppPage {
            id: appPage
            anchors.fill: parent
            visible: tabs.currentIndex === 4
        }
        CircleListView {
            objectName: "circleListView"
            anchors.fill: parent
            visible: tabs.currentIndex === 2
            orgid: mainView.orgid
            onOpenCircle: mainView.openCircleChatView(circleid, name)
            onCreateCircle: mainView.openCreateCircle()
            onNotice: mainView.showNotice(text)
        }
    }

    ContactSearchList {
        id: dropDown
        objectName: "searchDropDown"
        visible: false
        z: 10
        anchors.top: searchField.bottom
        anchors.left: searchField.left
        anchors.right: searchField.right
        orgid: mainView.orgid
        // A picked contact empties the search, as in the widget interface.
        onOpenChat: {
            searchField.text = ""
            mainView.openChatView(ekid, name)
        }
        onCallAsked: {
            searchField.text = ""
            core.openChatView(ekid, name, true, false, "")
        }
        onOpenCustomer: mainView.openCustomerCard(id, phone)
        onNotUser: mainView.showNotice("该成员不是EK用户")
    }

    // "我的名片" is a pop-up: Escape, a press anywhere else in the window or leaving the window
    // closes it.
    Shortcut {
        sequence: "Escape"
        enabled: ownCardPanel.visible
        onActivated: ownCardPanel.visible = false
    }
    MouseArea {
        anchors.fill: parent
        z: 8
        enabled: ownCardPanel.visible
        onPressed: {
            // "我的名片" itself closes it with its own click.
            if (!cardButton.contains(mapToItem(cardButton, mouse.x, mouse.y)))
                ownCardPanel.visible = false
            mouse.accepted = false
        }
    }
    onActiveChanged: {
        if (active)
            return
        ownCardPanel.visible = false
        // Opened from the tray, it stays slid out only until the user leaves it.
        windowcontroller.setShowMainWindow(false)
    }
    onScreenChanged: windowcontroller.setWindowGeometry()

    Rectangle {
        id: ownCardPanel
        objectName: "ownCardPanel"
        visible: false
        z: 9
        anchors.top: header.bottom
        anchors.right: parent.right
        anchors.margins: 8
        width: 200
        height: cardColumn.height + 16
        color: "#ffffff"
        border.color: "#c8d6e0"
        Column {
            id: cardColumn
            x: 8
            y: 8
            spacing: 4
            Repeater {
                model: [["姓名", "name"], ["部门", "deptname"], ["职位", "post"], ["公司", "company"], ["电话", "phone"],
                        ["邮箱", "email"]]
                Text {
                    objectName: "ownCardField"
                    width: 184
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#333333"
                    text: modelData[0] + "：" + (mainView.ownCard[modelData[1]] || "")
                }
            }
            Text {
                objectName: "ownCardSigned"
                width: 184
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#333333"
                text: "签名：" + mainView.ownSigned
            }
        }
    }

    Rectangle {
        id: noticeBox
        visible: false
        z: 11
        anchors.centerIn: parent
        width: notice.width + 24
        height: 32
        radius: 4
        color: "#cc333333"
        Text {
            id: notice
            objectName: "mainNotice"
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

    Connections {
        target: onlinestatcontroller
        // unpaired: presence pushed by the service.
        function onOnlinestatchange() { mainView.ownState = onlinestatcontroller.getOnlineStat() }
        // unpaired: a redraw the controller asks for.
        function onFleshtabview() { pages.visible = false; pages.visible = true }
    }
    Connections {
        target: contactlistcontroller
        // unpaired: the one directory search of the main view: the list reads what is typed now.
        function onRecvEnterpriseInfo() { dropDown.visible = searchField.text.trim() !== "" }
        // A new list searched again for what is typed.
        // unpaired: a list refresh: the view reads its models again.
        function onContactsIndexed() {
            if (searchField.text.trim() !== "" && orgarchcontroller.getType() === 0)
                dropDown.visible = contactlistcontroller.getSearchModelCount() > 0
        }
    }
    Connections {
        target: userpiccontroller
        // unpaired: a push of the service, shown where it belongs.
        function onUpdateUserpic(getekid, strImagePath, packid) {
            if (getekid === mainView.ownEkid && strImagePath !== "")
                mainView.ownPictureUrl = strImagePath
        }
    }
    Connections {
        target: cardcontroller
        // unpaired: the own card or record read again, wherever it changed.
        function onUpdateSelfCard(name, nickname) { mainView.refreshOwnCard() }
    }
    Connections {
        target: orgarchcontroller
        // unpaired: a list refresh: the view reads its models again.
        function onLoadCompleteResult() {
            if (orgTree.levels.length < 2)
                orgTree.reset()
            nameText.text = mainView.ownName()
            mainView.refreshOwnSigned()
        }
        // unpaired: the own card or record read again, wherever it changed.
        function onUpdateLoginEmpInfo(variant) {
            nameText.text = mainView.ownName()
            mainView.ownSigned = variant && variant.signed ? String(variant.signed) : ""
        }
        // unpaired: the own card or record read again, wherever it changed.
        function onChangedEmpSigned(strSigned) { mainView.ownSigned = strSigned }
        // The own card tells the answers to its edits, and the teller those of a card gone.
        function onRecvEditEmpSignedResult(result, requestid) {
            if (signAsked.take(requestid) !== undefined)
                mainView.showNotice(signatureLine.resultText(result))
        }
    }

    Component.onCompleted: windowcontroller.setMainWindow(mainView)

    onOwnEkidChanged: {
        ownPictureUrl = ""
        refreshOwnCard()
        refreshOwnSigned()
    }
}
