import QtQuick 2.15
import QtQuick.Window 2.15

// The root file's answers to the view requests of the organisation controller, Core and the tray
// that the widget interface sends too: network settings, the skin chooser, the own phone, the
// picture viewer, circle creation and new members, the card, the organisation forms, the mobile
// download and the demo prompt. Each window is made on its first request and shown again on later
// ones; the card and the organisation forms are made for each request.
Item {
    id: requests

    property var networkSettingView: null
    property var changeSkinView: null
    property var myPhoneWindow: null
    property var imageDisplayWindow: null
    property var mobileDownloadView: null
    property var demoPrompt: null

    readonly property bool widgetInterface: orgarchcontroller.getIsWidgetType()

    function open(window) {
        root.showWindow(window)
        return window
    }

    function openNetworkSettingView() {
        if (!networkSettingView)
            networkSettingView = root.create("NetworkSettingView.qml")
        if (networkSettingView)
            open(networkSettingView).refresh()
    }

    function openChangeSkinView() {
        if (!changeSkinView)
            changeSkinView = root.create("ChangeSkin.qml")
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
            mobileDownloadView = root.create("MobileDownloadView.qml")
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
        function onSignal_openWebSettingView() { requests.openNetworkSettingView() }
        function onOpenChangeSkinView() { requests.openChangeSkinView() }
        function onSignal_openMyPhoneView() { requests.openMyPhoneWindow() }
        function onSignal_openImageDisplayWindow(variant, preList, nextList) {
            requests.openImageDisplayWindow(variant, preList, nextList)
        }
        function onSigCloseImageDisplayWindow() { requests.closeImageDisplayWindow() }
        function onSignal_openCreateCircleView() { requests.openCircleCreateView("") }
        // The widget main window adds circle members itself; ChatDoors opens the cards.
        function onSignal_openAddCircleUserView(strCircleId) {
            if (!requests.widgetInterface)
                requests.openCircleCreateView(strCircleId)
        }
    }

    Connections {
        target: core
        function onNewDeptClicked(parentDeptNo) { requests.openDeptForm("", "", "", parentDeptNo) }
        function onEditDeptClicked(deptname, deptno, extra, parentno) {
            requests.openDeptForm(deptno, deptname, extra, parentno)
        }
        function onNewEmpClicked(deptNo) { requests.openEmpForm(deptNo, "") }
        function onEditEmpClicked(empNo, phone) {
            // The menu passes the member's department and user number.
            requests.openEmpForm(empNo, phone)
        }
        // The widget main window shows the card of a member it was asked for.
        function onUserpicClicked(empNo, phone) {
            if (!requests.widgetInterface)
                requests.toggleCardView(empNo)
        }
        function onExperienceTrigger() { requests.openDemoPrompt() }
        // "编辑成员" and "删除成员" of a member row in a circle chat window.
        function onEditCircleUserClicked(variant) {
            if (root.circleWindows)
                root.circleWindows.editMember(variant)
        }
        // Entries of the QML conversation list's menu.
        function onSendMsgClicked(ekid) {
            if (!requests.widgetInterface)
                root.openChatView(ekid, core.getNameByEkid(ekid, root.loginorgid), "")
        }
        function onSendCircleMsgClicked(circleID) {
            if (!requests.widgetInterface)
                root.openCircleChatView(circleID, String(circlecontroller.getCircleFromLocal(circleID).circlename || ""))
        }
    }

    Connections {
        target: root
        function onExperienceTrigger() { requests.openDemoPrompt() }
    }

    Connections {
        target: systemtrayicon
        function onOpenMobileDownloadWindow() { requests.openMobileDownloadView() }
    }
}
