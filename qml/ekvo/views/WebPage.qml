import QtQuick 2.15
import QtWebEngine 1.10

// The web view of a web application window: loads `url`; failed(text) when a page cannot be
// shown (the load failed, or the page's process ended). A page's request for a new window comes
// out as pageRequested(address, userInitiated), for the window to check like any address it
// loads. The page itself stays within the origins of `entryAddresses`: it never goes to another
// site, neither by its own script nor by a link; a link the user clicks to another site comes
// out as a request for a new window of the user's (weblinks.js). A page's alert, confirm and
// prompt come out as dialogRequested(kind, message, defaultText), for the window to answer with
// answerDialog() without a modal loop of its own; a site's request for a name and password (HTTP
// authentication) as authenticationRequested(realm, host), answered with answerAuthentication()
// (the engine's own dialog needs a module the program does not ship). A load that begins drops
// whatever the page still waited for: the engine ends it with the page. Every second the view
// calls into the page's script, which a page stuck in a loop never runs: with no answer for
// `unansweredMs`, while no dialog of its own waits, `answering` turns false (this engine gives no
// notice of a page that stops answering) until an answer comes or waitForAnswer() gives it more
// time; end() ends the page's process.
WebEngineView {
    id: view

    property var entryAddresses: []

    signal failed(string text)
    signal pageRequested(string address, bool userInitiated)
    // kind: "alert", "confirm", "prompt" or "leave" (the page asks whether to leave it).
    signal dialogRequested(string kind, string message, string defaultText)
    signal authenticationRequested(string realm, string host)
    signal loadStarted()

    // Whether the page's script answers (see above).
    property bool answering: true
    readonly property int unansweredMs: 5000
    property double lastAnswerMs: Date.now()

    // The dialog the page waits on; null when none.
    property var pendingDialog: null
    // The site's request for a name and password; null when none.
    property var pendingAuthentication: null

    // Answers the site's request: the name and password typed, or none (the site refuses then).
    function answerAuthentication(accepted, user, password) {
        var request = pendingAuthentication
        pendingAuthentication = null
        if (!request)
            return
        if (accepted)
            request.dialogAccept(user, password)
        else
            request.dialogReject()
    }

    // Answers the pending dialog: accepted (with the text of a prompt) or not.
    function answerDialog(accepted, text) {
        var request = pendingDialog
        pendingDialog = null
        if (!request)
            return
        if (accepted)
            request.dialogAccept(text)
        else
            request.dialogReject()
    }

    // Another wait for the page's answer before it counts as not answering.
    function waitForAnswer() {
        lastAnswerMs = Date.now()
        answering = true
    }

    // Ends the page's process; false when it could not.
    function end() {
        return functioncontroller.endWebPage(view)
    }

    function askForAnswer() {
        if (pendingDialog !== null || pendingAuthentication !== null)
            waitForAnswer()
        else if (Date.now() - lastAnswerMs > unansweredMs)
            answering = false
        view.runJavaScript("0", function() { view.waitForAnswer() })
    }

    objectName: "webView"
    userScripts: [
        WebEngineScript {
            name: "weblinks"
            sourceUrl: Qt.resolvedUrl("weblinks.js")
            injectionPoint: WebEngineScript.DocumentCreation
            worldId: WebEngineScript.ApplicationWorld
            runOnSubframes: true
        }
    ]

    Timer {
        interval: 1000
        repeat: true
        running: view.visible
        onTriggered: view.askForAnswer()
    }

    onLoadingChanged: {
        view.waitForAnswer()
        if (loadRequest.status === WebEngineView.LoadStartedStatus) {
            view.pendingDialog = null
            view.pendingAuthentication = null
            view.loadStarted()
        } else if (loadRequest.status === WebEngineView.LoadFailedStatus) {
            view.failed(functioncontroller.webLoadFailure(loadRequest.errorString, loadRequest.errorDomain,
                                                          loadRequest.errorCode))
        }
    }
    onAuthenticationDialogRequested: function(request) {
        request.accepted = true
        view.pendingAuthentication = request
        view.authenticationRequested(request.realm, request.url.toString())
    }
    onRenderProcessTerminated: {
        if (terminationStatus !== WebEngineView.NormalTerminationStatus)
            view.failed("网页显示进程已结束，请刷新")
    }
    onNewViewRequested: function(request) {
        view.pageRequested(request.requestedUrl.toString(), request.userInitiated)
    }
    onJavaScriptDialogRequested: function(request) {
        request.accepted = true
        view.pendingDialog = request
        var kinds = {}
        kinds[JavaScriptDialogRequest.DialogTypeConfirm] = "confirm"
        kinds[JavaScriptDialogRequest.DialogTypePrompt] = "prompt"
        kinds[JavaScriptDialogRequest.DialogTypeBeforeUnload] = "leave"
        view.dialogRequested(kinds[request.type] || "alert", request.message, request.defaultText)
    }
    onNavigationRequested: function(request) {
        if (request.isMainFrame && !functioncontroller.webStaysInWindow(view.entryAddresses, request.url.toString()))
            request.action = WebEngineView.IgnoreRequest
    }
}
