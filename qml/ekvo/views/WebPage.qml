import QtQuick 2.15
import QtWebEngine 1.10

// The web view of a web application window: loads `url`; failed(text) when a page cannot be
// shown (the load failed, or the page's process ended). A page's request for a new window comes
// out as pageRequested(address, userInitiated), for the window to check like any address it
// loads. The page itself stays within the origins of `entryAddresses`: it never goes to another
// site, neither by its own script nor by a link; a link the user clicks to another site comes
// out as a request for a new window of the user's (weblinks.js).
WebEngineView {
    id: view

    property var entryAddresses: []

    signal failed(string text)
    signal pageRequested(string address, bool userInitiated)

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

    onLoadingChanged: {
        if (loadRequest.status === WebEngineView.LoadFailedStatus)
            view.failed("网页加载失败：" + loadRequest.errorString)
    }
    onRenderProcessTerminated: {
        if (terminationStatus !== WebEngineView.NormalTerminationStatus)
            view.failed("网页显示进程已结束，请刷新")
    }
    onNewViewRequested: function(request) {
        view.pageRequested(request.requestedUrl.toString(), request.userInitiated)
    }
    onNavigationRequested: function(request) {
        if (request.isMainFrame && !functioncontroller.webStaysInWindow(view.entryAddresses, request.url.toString()))
            request.action = WebEngineView.IgnoreRequest
    }
}
