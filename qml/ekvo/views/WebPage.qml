import QtQuick 2.15
import QtWebEngine 1.10

// The web view of a web application window: loads `url`; failed(text) when a page cannot be
// shown (the load failed, or the page's process ended). A page's request for a new window comes
// out as pageRequested(address), for the window to check like any address it loads; the page
// itself stays within the origins of `entryAddresses`, and leftSite(address) names a page of
// another site it was kept from.
WebEngineView {
    id: view

    property var entryAddresses: []

    signal failed(string text)
    signal pageRequested(string address)
    signal leftSite(string address)

    objectName: "webView"

    onLoadingChanged: {
        if (loadRequest.status === WebEngineView.LoadFailedStatus)
            view.failed("网页加载失败：" + loadRequest.errorString)
    }
    onRenderProcessTerminated: {
        if (terminationStatus !== WebEngineView.NormalTerminationStatus)
            view.failed("网页显示进程已结束，请刷新")
    }
    onNewViewRequested: function(request) {
        view.pageRequested(request.requestedUrl.toString())
    }
    onNavigationRequested: function(request) {
        if (!request.isMainFrame)
            return
        var address = request.url.toString()
        if (functioncontroller.webStaysInWindow(view.entryAddresses, address))
            return
        request.action = WebEngineView.IgnoreRequest
        view.leftSite(address)
    }
}
