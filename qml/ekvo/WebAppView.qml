import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// The window of a web application of the catalogue, titled with its caption: its page (web
// addresses only, within the entry's own sites; another site opens in the desktop's browser when
// the user clicks a link to it) with back, forward and reload, and "编辑" for its edit address
// when it has one.
// When the page cannot be shown (no web view on this computer, a failed load, an ended page
// process) the window says so instead of staying blank. A page's alert, confirm and prompt show
// inside the window, not in a modal dialog of their own: ✕ closes the window whatever the page
// asks, and "不再显示" answers the page's later dialogs at once (no, nothing typed; leaving the page
// yes, so that 刷新 and 后退 go ahead), until the page asks faster than a person reads: then its
// question is left unanswered, which holds the page and its loop, till the next page loads. A
// site's request for a name and password is asked in the window. One press of the user's in the
// page hands at most one address to the desktop's browser. A page that no longer answers (stuck
// in its script) is said so over the page, with "结束网页" to end it (刷新 then loads it anew) and
// "等待" to give it more time.
FramelessWindow {
    id: webApp

    property string caption: ""
    property string url: ""
    property int mode: 0
    property int itype: 0
    property string editurl: ""
    property string problem: ""
    // The account's web profile (cookies, local storage); null for the engine's own.
    property var profile: null
    readonly property var page: pageLoader.item
    // The page's dialog shown ("" when none), and whether the user stopped its dialogs.
    property string dialogKind: ""
    property string dialogMessage: ""
    property bool dialogsStopped: false
    // With its dialogs stopped, a page asking again within a reading's time, that many times in a
    // row, is answered no more until another page loads.
    readonly property int readingMs: 1000
    readonly property int quickAnswerLimit: 50
    property int quickAnswers: 0
    property double lastAskedMs: 0
    property bool dialogsHeld: false
    // The site asking for a name and password: its realm and address ("" when none asks).
    property string authenticationRealm: ""
    property string authenticationHost: ""

    objectName: "webAppView"
    title: caption
    width: 960
    height: 680
    minimumWidth: 480
    minimumHeight: 320
    btnSetting: false

    onBtnMinClicked: webApp.showMinimized()
    onBtnMaxClicked: webApp.visibility === Window.Maximized ? webApp.showNormal() : webApp.showMaximized()
    onBtnCloseClicked: {
        dialogsStopped = true
        answerDialog(false)
        answerAuthentication(false)
        webApp.visible = false
        webApp.destroy()
    }

    function showDialog(kind, message, defaultText) {
        if (dialogsStopped) {
            // Leaving goes ahead: 刷新 and 后退 are the user's.
            if (kind === "leave") {
                page.answerDialog(true, "")
                return
            }
            var now = Date.now()
            quickAnswers = now - lastAskedMs < readingMs ? quickAnswers + 1 : 0
            lastAskedMs = now
            if (quickAnswers >= quickAnswerLimit) {
                dialogsHeld = true
                return
            }
            page.answerDialog(false, "")
            return
        }
        dialogMessage = message
        dialogInput.text = defaultText
        dialogKind = kind
    }

    function showAuthentication(realm, host) {
        authenticationUser.text = ""
        authenticationPassword.text = ""
        authenticationRealm = realm
        authenticationHost = host
        authenticationUser.forceActiveFocus()
    }

    // The name and password go to the site only; the field forgets the password at once.
    function answerAuthentication(accepted) {
        if (authenticationHost === "")
            return
        authenticationRealm = ""
        authenticationHost = ""
        if (page)
            page.answerAuthentication(accepted, authenticationUser.text, authenticationPassword.text)
        authenticationPassword.text = ""
    }

    // A page held in its question waits for no answer while the user leaves it.
    function releaseHeldDialog() {
        if (dialogsHeld && page)
            page.answerDialog(false, "")
    }

    function answerDialog(accepted) {
        if (dialogNoMore.checked)
            dialogsStopped = true
        dialogKind = ""
        if (page)
            page.answerDialog(accepted, dialogInput.text)
    }

    function endPage() {
        if (page && !page.end())
            problem = "无法结束此网页，请关闭窗口"
    }

    function load(address) {
        var refused = functioncontroller.webLoadProblem(address)
        if (refused !== "") {
            problem = refused
            return
        }
        problem = ""
        releaseHeldDialog()
        if (page)
            page.url = address
    }

    // A page's request for a new window: a page of the entry's own site loads here like any
    // address; one of another site goes to the desktop's browser when the user's click asked for
    // it, the first one after the click only. Anything else (a page opening windows by itself or
    // again after the click's one, an address the browser does not take, a window with no
    // address) is dropped and the page stays.
    function follow(address, userInitiated) {
        if (functioncontroller.webStaysInWindow(page.entryAddresses, address)) {
            load(address)
        } else if (userInitiated && functioncontroller.takeUserPress(webApp)) {
            functioncontroller.openInBrowser(address)
        }
    }

    Row {
        id: tools
        anchors { left: parent.left; top: parent.top; margins: 6 }
        spacing: 6
        Button {
            objectName: "webBack"
            text: "后退"
            enabled: webApp.page !== null && webApp.page.canGoBack
            onClicked: {
                webApp.releaseHeldDialog()
                webApp.page.goBack()
            }
        }
        Button {
            objectName: "webForward"
            text: "前进"
            enabled: webApp.page !== null && webApp.page.canGoForward
            onClicked: {
                webApp.releaseHeldDialog()
                webApp.page.goForward()
            }
        }
        Button {
            objectName: "webReload"
            text: "刷新"
            enabled: webApp.page !== null
            onClicked: webApp.load(webApp.page.url.toString() || webApp.url)
        }
        Button {
            objectName: "webEdit"
            text: "编辑"
            visible: webApp.editurl !== ""
            onClicked: webApp.load(webApp.editurl)
        }
    }
    Text {
        objectName: "webStatus"
        anchors { left: tools.right; right: parent.right; verticalCenter: tools.verticalCenter; margins: 12 }
        text: webApp.problem !== "" ? "" : webApp.page === null ? "" : webApp.dialogsHeld
            ? "此网页的对话框过于频繁，已不再应答" : webApp.page.loading
            ? "正在加载… " + webApp.page.loadProgress + "%" : webApp.page.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "#666666"
        font.pixelSize: 13
    }
    Loader {
        id: pageLoader
        anchors { left: parent.left; right: parent.right; top: tools.bottom; bottom: parent.bottom; topMargin: 6 }
        visible: webApp.problem === ""
        onStatusChanged: {
            if (status === Loader.Error)
                webApp.problem = "本机无法显示网页：缺少网页组件（Qt WebEngine）"
        }
        onLoaded: webApp.load(webApp.url)
    }
    // The page is made between the two calls (a Loader makes its item at once), the only time the
    // web engine may need its sandbox switch. It stays within the origins of its entry.
    Component.onCompleted: {
        functioncontroller.watchUserPresses(webApp)
        var properties = { "entryAddresses": editurl !== "" ? [url, editurl] : [url] }
        if (profile)
            properties["profile"] = profile
        functioncontroller.webEngineStarting(true)
        pageLoader.setSource("views/WebPage.qml", properties)
        functioncontroller.webEngineStarting(false)
        functioncontroller.webWindowOpened()
    }
    // Once no web window is left, what the web engine kept of the pages is given back.
    Component.onDestruction: functioncontroller.webWindowClosed()
    Connections {
        target: webApp.page
        function onFailed(text) { webApp.problem = text }
        function onPageRequested(address, userInitiated) { webApp.follow(address, userInitiated) }
        function onDialogRequested(kind, message, defaultText) { webApp.showDialog(kind, message, defaultText) }
        function onAuthenticationRequested(realm, host) { webApp.showAuthentication(realm, host) }
        // The engine ends what the page waited for with the page; the next one starts afresh.
        function onLoadStarted() {
            webApp.dialogKind = ""
            webApp.dialogsHeld = false
            webApp.quickAnswers = 0
            webApp.authenticationRealm = ""
            webApp.authenticationHost = ""
            authenticationPassword.text = ""
        }
    }
    // The page stopped answering: a strip over its top.
    Rectangle {
        objectName: "webUnresponsive"
        anchors { left: pageLoader.left; right: pageLoader.right; top: pageLoader.top }
        visible: webApp.page !== null && !webApp.page.answering && webApp.problem === ""
        height: unresponsiveRow.implicitHeight + 12
        color: "#fff4e0"
        border.color: "#f0c36d"
        Row {
            id: unresponsiveRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
            spacing: 8
            Text {
                objectName: "webUnresponsiveText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - endButton.width - waitButton.width - 2 * parent.spacing
                text: "此网页没有响应。可以结束它（之后点“刷新”重新打开），也可以继续等待。"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: "#8a5a00"
            }
            Button {
                id: endButton
                objectName: "webEndPage"
                text: "结束网页"
                onClicked: webApp.endPage()
            }
            Button {
                id: waitButton
                objectName: "webWaitForPage"
                text: "等待"
                onClicked: webApp.page.waitForAnswer()
            }
        }
    }
    // The site's request for a name and password, over the page, which waits for the answer.
    Rectangle {
        objectName: "webAuthentication"
        anchors.fill: pageLoader
        visible: webApp.authenticationHost !== ""
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 420)
            height: authenticationColumn.implicitHeight + 32
            radius: 4
            color: "#ffffff"
            Column {
                id: authenticationColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                spacing: 10
                Text {
                    objectName: "webAuthenticationText"
                    width: parent.width
                    text: "网站要求登录：" + webApp.authenticationHost
                          + (webApp.authenticationRealm !== "" ? "\n" + webApp.authenticationRealm : "")
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: "#333333"
                }
                TextField {
                    id: authenticationUser
                    objectName: "webAuthenticationUser"
                    width: parent.width
                    placeholderText: "用户名"
                    selectByMouse: true
                    onAccepted: authenticationPassword.forceActiveFocus()
                }
                TextField {
                    id: authenticationPassword
                    objectName: "webAuthenticationPassword"
                    width: parent.width
                    placeholderText: "密码"
                    echoMode: TextInput.Password
                    onAccepted: webApp.answerAuthentication(true)
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    Button {
                        objectName: "webAuthenticationCancel"
                        text: "取消"
                        onClicked: webApp.answerAuthentication(false)
                    }
                    Button {
                        objectName: "webAuthenticationOk"
                        text: "登录"
                        onClicked: webApp.answerAuthentication(true)
                    }
                }
            }
        }
    }
    // The page's dialog, over the page, which waits for the answer.
    Rectangle {
        objectName: "webDialog"
        anchors.fill: pageLoader
        visible: webApp.dialogKind !== ""
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 420)
            height: dialogColumn.implicitHeight + 32
            radius: 4
            color: "#ffffff"
            Column {
                id: dialogColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                spacing: 10
                Text {
                    objectName: "webDialogText"
                    width: parent.width
                    text: webApp.dialogKind === "leave" ? "确定要离开此网页吗？" : webApp.dialogMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 12
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: "#333333"
                }
                TextField {
                    id: dialogInput
                    objectName: "webDialogInput"
                    width: parent.width
                    visible: webApp.dialogKind === "prompt"
                }
                CheckBox {
                    id: dialogNoMore
                    objectName: "webDialogNoMore"
                    text: "不再显示此网页的对话框"
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    Button {
                        objectName: "webDialogCancel"
                        text: "取消"
                        visible: webApp.dialogKind !== "alert"
                        onClicked: webApp.answerDialog(false)
                    }
                    Button {
                        objectName: "webDialogOk"
                        text: "确定"
                        onClicked: webApp.answerDialog(true)
                    }
                }
            }
        }
    }
    Text {
        objectName: "webProblem"
        anchors { centerIn: pageLoader; }
        width: pageLoader.width - 40
        visible: webApp.problem !== ""
        text: webApp.problem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: "#e53935"
        font.pixelSize: 15
    }
}
