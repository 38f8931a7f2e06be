import QtQuick 2.15
import QtQuick.Window 2.15

// The root file's answers to the view requests of the organisation controller, Core and the tray
// that the widget interface sends too: network settings, the skin chooser, the own phone, the
// picture viewer, circle creation and new members, the card, the organisation forms, the
// organisation's window and a new organisation, the mobile download and the demo prompt. Each
// window is made on its first request and shown again on later ones; the card and the
// organisation forms are made for each request. Those of the account (root.create) close at
// log-out; the network settings, the skin chooser and the mobile download page outlive it.
Item {
    id: requests

    property QtObject networkSettingView: null
    property QtObject changeSkinView: null
    property QtObject myPhoneWindow: null
    property QtObject imageDisplayWindow: null
    property QtObject mobileDownloadView: null
    property QtObject demoPrompt: null

    readonly property bool widgetInterface: orgarchcontroller.getIsWidgetType()

    function open(window) {
        root.showWindow(window)
        return window
    }

    function openNetworkSettingView() {
        if (!networkSettingView)
            networkSettingView = root.createLasting("NetworkSettingView.qml")
        if (networkSettingView)
            open(networkSettingView).refresh()
    }

    function openChangeSkinView() {
        if (!changeSkinView)
            changeSkinView = root.createLasting("ChangeSkin.qml")
        if (changeSkinView)
            open(changeSkinView).refresh()
    }

    function openMyPhoneWindow() {
        if (!myPhoneWindow)
            myPhoneWindow = root.create("MyPhoneWindow.qml")
        if (myPhoneWindow)
            open(myPhoneWindow)
    }

    function openImageDisplayWindow(picture, earlier, later) {
        if (!imageDisplayWindow)
            imageDisplayWindow = root.create("ImageDisplayWindow.qml")
        if (!imageDisplayWindow)
            return
        imageDisplayWindow.openOn(picture, earlier, later)
        open(imageDisplayWindow)
    }

    function closeImageDisplayWindow() {
        if (!imageDisplayWindow)
            return
        imageDisplayWindow.destroy()
        imageDisplayWindow = null
    }

    function openMobileDownloadView() {
        if (!mobileDownloadView)
            mobileDownloadView = root.createLasting("MobileDownloadView.qml")
        if (mobileDownloadView)
            open(mobileDownloadView)
    }

    // A colleague's card, one window per account: a second request for the same account closes it.
    function toggleCardView(ekid) {
        if (ekid)
            chatDoors.toggleCard(ekid, "")
    }

    // The department form: new under parentNo, or the department deptNo edited.
    function openDeptForm(deptNo, name, order, parentNo) {
        var form = root.create("orgmanage/DeptEditView.qml", { "orgid": root.loginorgid, "deptno": deptNo || "",
                                                               "deptname": name || "", "order": order || "",
                                                               "parentno": parentNo || "" })
        if (form)
            open(form)
    }

    // The member form: a new member of deptNo, or the member with user number userId edited.
    function openEmpForm(deptNo, userId) {
        var form = root.create("orgmanage/EmpEditView.qml", { "orgid": root.loginorgid, "deptno": deptNo || "",
                                                              "userid": userId || "" })
        if (form)
            open(form)
    }

    // The organisation's window, made for each request, from the log-in answer.
    function openOrganizationView() {
        var answer = root.loginAnswer
        var text = function(key) { return answer[key] !== undefined && answer[key] !== null ? String(answer[key]) : "" }
        var view = root.create("OrganizationView.qml", {
            "orgid": root.loginorgid, "ownEkid": root.loginekid, "orgname": text("name"),
            "shortname": text("shortname"), "administrator": Number(answer.usertype) === 0,
            "experience": root.experience, "createname": text("createname"), "createtel": text("createtel"),
            "createphone": text("createphone") })
        if (!view)
            return
        view.experiencePrompt.connect(root.experienceTrigger)
        view.saved.connect(function(name, shortname) {
            var changed = Object.assign({}, root.loginAnswer)
            changed.name = name
            changed.shortname = shortname
            root.loginAnswer = changed
        })
        open(view)
    }

    function openNewOrganizationView() {
        var own = orgarchcontroller.getEmpByEkid(Number(root.loginorgid), root.loginekid)
        var view = root.create("NewOrganizationView.qml", {
            "ownName": own && own.name !== undefined && own.name !== null ? String(own.name) : "",
            "ownPhone": root.loginphone, "experience": root.experience })
        if (!view)
            return
        view.experiencePrompt.connect(root.experienceTrigger)
        open(view)
    }

    function openDemoPrompt() {
        if (!demoPrompt)
            demoPrompt = root.create("components/DemoPrompt.qml")
        if (demoPrompt)
            open(demoPrompt)
    }

    function openCircleCreateView(addTo) {
        root.openCircleCreateView()
        if (root.circleCreateView)
            root.circleCreateView.addTo = addTo || ""
    }

    Connections {
        target: orgarchcontroller
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openWebSettingView() { requests.openNetworkSettingView() }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenChangeSkinView() { requests.openChangeSkinView() }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openMyPhoneView() { requests.openMyPhoneWindow() }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openImageDisplayWindow(variant, preList, nextList) {
            requests.openImageDisplayWindow(variant, preList, nextList)
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSigCloseImageDisplayWindow() { requests.closeImageDisplayWindow() }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openCreateCircleView() { requests.openCircleCreateView("") }
        // The widget main window adds circle members itself; ChatDoors opens the cards.
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openAddCircleUserView(strCircleId) {
            if (!requests.widgetInterface)
                requests.openCircleCreateView(strCircleId)
        }
    }

    Connections {
        target: core
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onNewDeptClicked(parentDeptNo) { requests.openDeptForm("", "", "", parentDeptNo) }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onEditDeptClicked(deptname, deptno, extra, parentno) {
            requests.openDeptForm(deptno, deptname, extra, parentno)
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onNewEmpClicked(deptNo) { requests.openEmpForm(deptNo, "") }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onEditEmpClicked(empNo, phone) {
            // The menu passes the member's department and user number.
            requests.openEmpForm(empNo, phone)
        }
        // The widget main window shows the card of a member it was asked for.
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onUserpicClicked(empNo, phone) {
            if (!requests.widgetInterface)
                requests.toggleCardView(empNo)
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onExperienceTrigger() { requests.openDemoPrompt() }
        // "编辑成员" and "删除成员" of a member row in a circle chat window.
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onEditCircleUserClicked(variant) {
            if (root.circleWindows)
                root.circleWindows.editMember(variant)
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOrganizationClicked() { requests.openOrganizationView() }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onNewOrganizationClicked() { requests.openNewOrganizationView() }
        // Entries of the QML conversation list's menu.
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSendMsgClicked(ekid) {
            if (!requests.widgetInterface)
                root.openChatView(ekid, core.getNameByEkid(ekid, root.loginorgid), "")
        }
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSendCircleMsgClicked(circleID) {
            if (!requests.widgetInterface)
                root.openCircleChatView(circleID, String(circlecontroller.getCircleFromLocal(circleID).circlename || ""))
        }
    }

    Connections {
        target: root
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onExperienceTrigger() { requests.openDemoPrompt() }
    }

    Connections {
        target: systemtrayicon
        function onOpenMobileDownloadWindow() { requests.openMobileDownloadView() }
    }
}
