import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// Root of the QML interface, loaded in both interfaces: the notice of a second start shows in
// both, the log-in window only in the QML interface. No window is made before it is needed: the
// first Quick window brings in the scene graph and its GL, which the widget interface does
// without until it opens a QML window.
Item {
    id: root

    // The interface's colour and the scheme marked in the skin chooser, as kept at start; a colour
    // chosen later comes through Core. The frames take it through Resource.
    property color skinColor: settings.skinColour("#54b3e1")
    property int skinIndex: storedSkinIndex()
    // A demo log-in is under way or running.
    property bool experience: false
    // The log-in answer asked for the initial-password prompt, shown once the chart is loaded.
    property bool passwordPromptPending: false
    property QtObject registerWindow: null
    property QtObject experienceFrame: null
    property QtObject changePasswordWindow: null
    property QtObject settingWindow: null
    property QtObject aboutWindow: null
    // The last successful organisation log-in answer.
    property var loginAnswer: ({})
    property var mainView: null
    property QtObject circleWindows: null
    property QtObject circleCreateView: null
    property QtObject circleAuthView: null
    property QtObject groupTransView: null
    // The notepad window, made when the function is opened and gone when it is closed.
    property QtObject noteView: null
    // The plan and schedule windows, alike.
    property QtObject planView: null
    property QtObject scheduleView: null
    // The notification window, made on first request and destroyed by its close button.
    property QtObject notificationView: null
    // The two alert views, made on request and destroyed by their close buttons.
    property QtObject workalertview: null
    property QtObject orgcrmalertview: null
    property QtObject orgCrmEditor: null
    property QtObject orgCrmSearchView: null
    // The logged-in account, its organisation and phone, as texts.
    readonly property string loginekid: loginAnswer.ekid !== undefined ? String(loginAnswer.ekid) : ""
    readonly property string loginorgid: loginAnswer.orgid !== undefined ? String(loginAnswer.orgid) : ""
    readonly property string loginphone: loginAnswer.phone !== undefined ? String(loginAnswer.phone) : ""
    readonly property bool isexperience: experience

    // A demo account asked for what only real accounts do.
    signal experienceTrigger()
    property var chatViewComponent: null
    // The QML interface's log-in window and its view; null in the widget interface.
    readonly property var loginWindow: loginWindowLoader.item
    readonly property var loginView: loginWindow ? loginWindow.view : null

    function storedSkinIndex() {
        var stored = parseInt(settings.getValue("skinindex", "skin", 4), 10)
        return isNaN(stored) ? 4 : stored
    }

    // A window of the logged-in account, made under the root and kept in accountWindows, which
    // closes it at log-out. Every opener makes its windows so, or hands them to keepForAccount.
    function create(file, properties) {
        return keepForAccount(createLasting(file, properties))
    }

    // A window that outlives an account: the log-in's own windows and the main view, which the
    // shell ends itself.
    function createLasting(file, properties) {
        var component = Qt.createComponent(file)
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        return component.createObject(root, properties || {})
    }

    function keepForAccount(window) {
        return accountWindows.keep(window)
    }

    // A window opened from another window: made under the root, so that closing the window it came
    // from leaves it, and what was typed in it, open. It goes at log-out as every account window.
    function createOnItsOwn(file, properties) {
        return create(file, properties)
    }

    function openRegisterWindow(name, phone) {
        if (!registerWindow) {
            registerWindow = createLasting("RegisterWindow.qml")
            if (!registerWindow)
                return
            registerWindow.registered.connect(function(orgid, orgname, phone) {
                if (root.loginView)
                    root.loginView.registered(orgid, orgname, phone)
                orgarchcontroller.onRegisterSuccess(orgid, orgname, phone)
            })
        }
        registerWindow.fill(name, phone)
        registerWindow.centre()
        registerWindow.show()
    }

    function openExperienceFrame() {
        if (!experienceFrame) {
            experienceFrame = createLasting("ExperienceFrame.qml")
            if (!experienceFrame)
                return
            experienceFrame.cancelled.connect(function() { root.experience = false })
        }
        experienceFrame.show()
    }

    // Created on first use, kept, and brought to the front when asked again.
    function showWindow(window) {
        if (!window)
            return
        window.show()
        window.raise()
        window.requestActivate()
    }

    function openSettingWindow() {
        if (!settingWindow) {
            settingWindow = create("SettingView.qml", {
                "orgid": Qt.binding(function() { return root.loginorgid }),
                "ekid": Qt.binding(function() { return root.loginekid }),
                "experience": Qt.binding(function() { return root.experience }) })
            if (!settingWindow)
                return
            settingWindow.experiencePrompt.connect(root.experienceTrigger)
        }
        showWindow(settingWindow)
    }

    function openAboutWindow() {
        if (!aboutWindow)
            aboutWindow = createLasting("AboutView.qml")
        showWindow(aboutWindow)
    }

    // The main window of the QML interface, made at each log-in and gone at log-out.
    function openMainView() {
        if (!mainView) {
            // It opens where the log-in window stood.
            var place = root.loginWindow ? { "x": loginWindow.x, "y": loginWindow.y, "width": loginWindow.width,
                                             "height": loginWindow.height } : {}
            mainView = createLasting("MainView.qml", place)
            if (!mainView)
                return
            mainView.openCircleChatView.connect(root.openCircleChatView)
            mainView.openCreateCircle.connect(root.openCircleCreateView)
            mainView.openChatView.connect(function(ekid, name) { root.openChatView(ekid, name, "") })
            mainView.openCloudDisk.connect(cloudDisk.openOwn)
            mainView.openDeviceChat.connect(function(name, uuid) { root.openChatView(root.loginekid, name, uuid) })
            mainView.openCustomerCard.connect(function(id, phone) { root.openOrgCrmUserCard(id) })
            mainView.experience = Qt.binding(function() { return root.experience })
        }
        mainView.orgid = String(loginAnswer.orgid)
        mainView.ownEkid = String(loginAnswer.ekid)
        mainView.show()
        mainView.raise()
    }

    function openCircleChatView(circleid, name) {
        if (!circleWindows) {
            circleWindows = create("circle/CircleWindows.qml")
            if (circleWindows)
                circleWindows.openCloudDisk.connect(cloudDisk.openCircle)
        }
        if (!circleWindows)
            return null
        circleWindows.orgid = String(loginAnswer.orgid)
        return circleWindows.open(circleid, name)
    }

    // "验证信息", made on demand; an open one is brought up and read again.
    function openCircleAuthView() {
        if (!circleAuthView) {
            circleAuthView = create("circle/CircleAuthView.qml")
            if (!circleAuthView)
                return
            circleAuthView.Component.destruction.connect(function() { root.circleAuthView = null })
        }
        circleAuthView.open()
    }

    function openCircleCreateView() {
        if (!circleCreateView) {
            circleCreateView = create("circle/CircleCreateView.qml")
            if (!circleCreateView)
                return
            circleCreateView.created.connect(function(circleid, name, outcome) {
                if (orgarchcontroller.getIsWidgetType()) {
                    core.openCircleChatView(circleid, name, 5, true)
                    circlecontroller.showPrompt(circleid, outcome)
                    return
                }
                var chat = root.openCircleChatView(circleid, name)
                if (chat)
                    chat.showNotice(outcome)
            })
        }
        circleCreateView.orgid = String(loginAnswer.orgid)
        circleCreateView.orgname = loginAnswer.orgname || ""
        circleCreateView.ownName = mainView ? mainView.ownName() : core.getNameByEkid(root.loginekid, root.loginorgid)
        circleCreateView.reset()
        showWindow(circleCreateView)
    }

    // The group-sending window, one at a time: an open one is brought back; made anew after it
    // closed (its ticks go with it).
    function openGroupTransView() {
        if (!groupTransView) {
            groupTransView = create("GroupTransView.qml", { "ownEkid": String(loginAnswer.ekid || ""), "orgId": root.loginorgid })
            if (!groupTransView)
                return
            groupTransView.Component.destruction.connect(function() { root.groupTransView = null })
        }
        showWindow(groupTransView)
    }

    // A built-in feature asked for by the function catalogue (FunctionController::openFunction).
    function onOpenFunction(funcType, caption) {
        if (funcType === 1) {
            if (!planView)
                planView = create("PlanView.qml")
            if (!planView)
                return
            plancontroller.getPlans(loginorgid)
            plancontroller.getOtherPlans(loginorgid)
            showWindow(planView)
        } else if (funcType === 2) {
            if (!scheduleView) {
                scheduleView = create("ScheduleView.qml")
                if (!scheduleView)
                    return
                if (caption)
                    scheduleView.caption = caption
            }
            schedulecontroller.getSchedules(loginorgid)
            showWindow(scheduleView)
        } else if (funcType === 4) {
            if (!noteView) {
                noteView = create("NoteView.qml")
                if (!noteView)
                    return
                if (caption)
                    noteView.caption = caption
                notecontroller.getNotes()
            }
            showWindow(noteView)
        } else if (funcType === 5) {
            core.openNotificationView(true)
        } else {
            officeWindows.openFunction(funcType, caption)
        }
    }

    // The chat window of a colleague (or of another own device), made on first use, brought to
    // the front afterwards, destroyed when closed.
    function openChatView(ekid, name, uuid) {
        if (!ekid)
            return null
        // A colleague is one conversation whichever device wrote; only the user's own other
        // devices are told apart.
        if (ekid !== root.loginekid)
            uuid = ""
        var peer = { "ekid": ekid }
        if (uuid)
            peer.uuid = uuid
        var key = chatwindowmanager.getKey(peer)
        var open = chatwindowmanager.get(key)
        if (!open) {
            if (!chatViewComponent)
                chatViewComponent = Qt.createComponent("ChatView.qml")
            open = keepForAccount(chatViewComponent.createObject(root, { "ekid": ekid, "name": name || ekid,
                                                                          "deviceUuid": uuid || "",
                                                                          "orgid": root.loginorgid }))
            if (!open)
                return null
            open.closing.connect(function() { open.destroy() })
        }
        chatwindowmanager.setIco(key, open.path)
        showWindow(open)
        return open
    }

    // The sent page when send is true, else the received one.
    function openNotificationView(send) {
        if (!notificationView)
            notificationView = create("NotificationView.qml")
        if (!notificationView)
            return
        var page = send ? 0 : 1
        if (notificationView.curindex !== page)
            notificationView.selectPage(page)
        notificationcontroller.readNotificationMsg()
        showWindow(notificationView)
    }

    function openWorkAlertView() {
        if (!workalertview)
            workalertview = create("views/WorkAlertView.qml")
        if (!workalertview)
            return
        workalertview.refreshWorkAlert()
        workalertview.getWorkAlertDateListModel()
        systemnotifypushcontroller.readSysNotifyMsgRecord(0)
        workalertview.show()
        workalertview.requestActivate()
    }

    function openOrgCrmAlertView() {
        if (!orgcrmalertview)
            orgcrmalertview = create("views/OrgCrmAlertView.qml")
        if (!orgcrmalertview)
            return
        orgcrmalertview.getOrgCrmAlertListModel()
        systemnotifypushcontroller.readSysNotifyMsgRecord(2)
        orgcrmalertview.show()
        orgcrmalertview.visibility = Window.AutomaticVisibility
        orgcrmalertview.requestActivate()
    }

    // The customer editor, created once and hidden when closed.
    function orgCrmUserEditor() {
        if (!orgCrmEditor)
            orgCrmEditor = create("orgcrm/NewOrgCrmUserView.qml")
        return orgCrmEditor
    }

    function openOrgCrmUserCard(crmuserid) {
        var open = crmcardwindowmanager.get(crmuserid)
        if (open) {
            open.show()
            open.raise()
            open.requestActivate()
            return
        }
        orgcrmrelatedcontroller.getOrgCrmMsg(crmuserid)
        var card = create("orgcrm/OrgCrmUserCardView.qml", { "crmuserid": crmuserid })
        if (card)
            card.show()
    }

    function openNewOrgCrmRecord(crmuserid) {
        var view = create("orgcrm/NewVisitingClientsRecordView.qml", { "crmuserid": crmuserid })
        if (!view)
            return
        view.show()
        view.requestActivate()
    }

    function openOrgCrmSearch() {
        if (!orgCrmSearchView)
            orgCrmSearchView = create("orgcrm/OrgCrmSearchUserView.qml")
        if (!orgCrmSearchView)
            return
        orgCrmSearchView.show()
        orgCrmSearchView.raise()
        orgCrmSearchView.requestActivate()
    }

    // The windows of the account that logs out, in both interfaces: none of them may act for it
    // in the next account's session.
    function closeAccountWindows() {
        passwordPromptPending = false
        chatDoors.closeAll()
        if (circleWindows)
            circleWindows.closeAll()
        accountWindows.closeAll()
    }

    function closeMainView() {
        notecontroller.stopTimer()
        contactlistcontroller.clearContactListModel()
        if (!mainView)
            return
        windowcontroller.destroyMainWindow()
        mainView = null
    }

    function openChangePassword() {
        if (!changePasswordWindow) {
            changePasswordWindow = create("ChangePassword.qml")
            if (changePasswordWindow)
                changePasswordWindow.experiencePrompt.connect(root.experienceTrigger)
        }
        if (!changePasswordWindow || changePasswordWindow.visible)
            return
        changePasswordWindow.orgid = String(loginAnswer.orgid)
        changePasswordWindow.ekid = String(loginAnswer.ekid)
        changePasswordWindow.experience = root.experience
        changePasswordWindow.show()
    }

    // Made at the first warning and kept.
    Loader {
        id: startAgainNotice
        active: false
        sourceComponent: Component {
            Window {
                id: startAgainWindow
                objectName: "startAgainNotice"
                title: "Ekvo"
                flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
                width: 260
                height: 70
                x: (Screen.width - width) / 2
                y: (Screen.height - height) / 2
                color: "#ffffff"

                function warnAgain() {
                    noticeTimer.restart()
                }

                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: "#54b3e1"
                }
                Text {
                    anchors.centerIn: parent
                    text: "Ekvo企业版已经在运行"
                    font.pixelSize: 14
                    color: "#333333"
                }
                Timer {
                    id: noticeTimer
                    interval: 1000
                    onTriggered: startAgainWindow.visible = false
                }
            }
        }

        function warn() {
            active = true
            item.show()
            item.warnAgain()
        }
    }

    Loader {
        id: loginWindowLoader
        active: !orgarchcontroller.getIsWidgetType()
        sourceComponent: Component {
            Window {
                id: loginWindow
                readonly property alias view: loginView
                // Where it was left, computed and stored again at each start.
                readonly property rect place: windowcontroller.getLoginWindowRect()
                objectName: "loginView"
                title: "Ekvo"
                flags: Qt.FramelessWindowHint | Qt.Window
                x: place.x
                y: place.y
                width: place.width
                height: place.height
                color: root.skinColor
                // unpaired: the screens changed.
                onScreenChanged: windowcontroller.setWindowGeometry()
                // Hidden, it keeps no text cursor blinking: the caret's timer woke the idle
                // program twice a second. Shown again, the focused field takes the keys back.
                onVisibleChanged: if (!visible) contentItem.focus = false

                LoginView {
                    id: loginView
                    anchors.fill: parent
                    onRegisterClicked: root.openRegisterWindow("", "")
                    onExperienceClicked: root.openExperienceFrame()
                    onLoggedIn: loginWindow.hide()
                }
                Text {
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    text: "×"
                    font.pixelSize: 20
                    color: "#ffffff"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: systemtrayicon.slot_onQuit()
                    }
                }
            }
        }
    }

    AccountWindows { id: accountWindows }

    ChatDoors { id: chatDoors; root: root }

    ViewRequests {
        id: viewRequests
    }

    OfficeWindows { id: officeWindows; mainView: root.mainView; ownEkid: root.loginekid; orgid: root.loginorgid }

    CloudDiskDoor {
        id: cloudDisk
        ownEkid: root.loginekid
    }

    // The widget interface has its own pop-up.
    Loader {
        id: tooltipWindow
        active: !orgarchcontroller.getIsWidgetType()
        sourceComponent: Component {
            TooltipWindow {
                orgid: root.loginAnswer.orgid !== undefined ? String(root.loginAnswer.orgid) : ""
                onOpenChatView: root.openChatView(ekid, caption, uuid)
                // unpaired: a view request: it opens what was asked, wherever it was asked from.
                onOpenCircleChatView: root.openCircleChatView(circleid, caption)
                // unpaired: a view request: it opens what was asked, wherever it was asked from.
                onOpenCircleAuthView: root.openCircleAuthView()
            }
        }
    }

    Connections {
        target: core
        // unpaired: a setting changed, wherever it was chosen.
        function onSig_changeSkinColor(color) {
            root.skinColor = color
            root.skinIndex = root.storedSkinIndex()
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenCircleChatView(strCircleId, strCircleName, circletype, bIsAdmin) {
            if (!orgarchcontroller.getIsWidgetType())
                root.openCircleChatView(strCircleId, strCircleName)
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenCircleAuthView() {
            root.openCircleAuthView()
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenNotificationView(send) {
            root.openNotificationView(send)
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenWorkAlertView() {
            root.openWorkAlertView()
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenOrgCrmAlertView() {
            root.openOrgCrmAlertView()
        }
        // The customer register's menus and buttons, in both interfaces.
        // unpaired: a menu choice of the customer register, naming its customer; each opens or sends its own.
        function onNewCrmEmpClicked(deptNo) {
            root.orgCrmUserEditor().openNew()
        }
        // unpaired: a menu choice of the customer register, naming its customer; each opens or sends its own.
        function onEditCrmEmpClicked(deptNo, userid) {
            root.orgCrmUserEditor().openEdit(userid)
        }
        // unpaired: a menu choice of the customer register, naming its customer; each opens or sends its own.
        function onDelCrmEmpClicked(deptNo, userid) {
            orgcrmrelatedcontroller.editOrgCrmUserInfo({ "edittype": 2, "userid": userid })
        }
        // unpaired: a menu choice of the customer register, naming its customer; each opens or sends its own.
        function onAddCrmVisitingRecordClicked(deptNo, userid) {
            root.openNewOrgCrmRecord(userid)
        }
        // unpaired: a menu choice of the customer register, naming its customer; each opens or sends its own.
        function onOpenCrmEmpCardClicked(empNo, phone) {
            root.openOrgCrmUserCard(empNo)
        }
        // unpaired: a menu choice of the customer register, naming its customer; each opens or sends its own.
        function onSearchCrmEmpClicked() {
            root.openOrgCrmSearch()
        }
    }

    Connections {
        target: orgcrmrelatedcontroller
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenOrgCrmUserCardView(crmuserid) {
            root.openOrgCrmUserCard(crmuserid)
        }
    }

    // A result whose window has gone: told once on the main view while it is shown, else in the
    // tray's message.
    Connections {
        target: answerteller
        function onTold(text) {
            if (root.mainView && root.mainView.visible && root.mainView.visibility !== Window.Minimized)
                root.mainView.showNotice(text)
            else if (systemtrayicon)
                systemtrayicon.showMessage("Ekvo", text)
        }
    }

    Connections {
        target: systemtrayicon
        function onOpenSettingWindow() {
            root.openSettingWindow()
        }
        function onOpenAboutWindow() {
            root.openAboutWindow()
        }
        function onWarnStartAgain() {
            startAgainNotice.warn()
        }
        // The tray ended the session (the account signed in elsewhere, a password changed): the
        // log-in view says why.
        function onSessionEnded(reason) {
            loginView.showMessage(reason)
        }
        function onLogout() {
            root.closeAccountWindows()
            if (orgarchcontroller.getIsWidgetType())
                return
            root.closeMainView()
            var demo = root.experience
            root.experience = false
            loginView.prepare(true)
            loginWindow.show()
            if (demo) {
                var last = experienceController.readExperienceAccount()
                root.openRegisterWindow(last.expA || "", last.expP || "")
            }
        }
    }

    Connections {
        target: orgarchcontroller
        // unpaired: the log-in state the library pushes, for the log-in under way (handed to the
        // log-in view) and for its own re-logins; an answer of an ended session never comes here.
        function onLoginOrgResult(answer) {
            if (root.loginView)
                root.loginView.loginAnswer(answer)
            if (answer.result !== 0)
                return
            root.loginAnswer = answer
            if (!orgarchcontroller.getIsWidgetType()) {
                root.openMainView()
                // The main window docks at the top edge from now on.
                windowcontroller.startTimer()
                notecontroller.openTimer()
                notecontroller.slot_timerout()
            }
            if (answer.editpass === true && !passwordcontroller.getNoShowAgain())
                root.passwordPromptPending = true
        }
        // unpaired: the directory loaded after a log-in, which the password prompt waits for.
        function onLoadCompleteResult() {
            if (!root.passwordPromptPending)
                return
            root.passwordPromptPending = false
            root.openChangePassword()
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openRegisterView() {
            root.openRegisterWindow("", "")
        }
    }

    Connections {
        target: orgarchcontroller
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openGroupTransView() { root.openGroupTransView() }
    }

    Connections {
        target: functioncontroller
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openFunction(funcType, caption) {
            root.onOpenFunction(funcType, caption)
        }
    }

    Connections {
        target: typeof chatcontroller !== "undefined" && !orgarchcontroller.getIsWidgetType() ? chatcontroller : null
        ignoreUnknownSignals: true
        // unpaired: a push of the service, shown where it belongs.
        function onShakeWindow(ekid, name, expand, incoming, uuid) {
            var own = root.loginAnswer.ekid !== undefined && String(root.loginAnswer.ekid) === ekid
            var view = root.openChatView(ekid, name, own ? uuid : "")
            if (view)
                view.shakeWindow()
        }
    }

    // The desktop was resized: the open window goes to the stored rectangle, re-scaled to it.
    Connections {
        target: windowcontroller
        // unpaired: the screens changed.
        function onScreenChanged() {
            var window = root.loginWindow && root.loginWindow.visible ? root.loginWindow : root.mainView
            if (!window)
                return
            var stored = settings.getValue("geometry", "mainwindow", Qt.rect(0, 0, 0, 0))
            window.x = stored.x
            window.y = Math.max(0, stored.y)
        }
    }

    Connections {
        target: experienceController
        // unpaired: the demo state changed: the root follows every demo registration that
        // succeeded, whichever window asked.
        function onRegisteredExperienceSingle(answer) {
            if (answer.result === 0 || answer.result === 2)
                root.experience = true
        }
    }

    Component.onCompleted: {
        if (!orgarchcontroller.getIsWidgetType()) {
            windowcontroller.setLoginWindow(loginWindow)
            windowcontroller.setTooltipWindow(tooltipWindow.item)
            loginView.prepare(false)
            loginWindow.show()
        }
    }
}
