import QtQuick 2.15
import QtWebEngine 1.10

// The web view of a web application window: loads `url`; failed(text) when a page cannot be
// shown (the load failed, or the page's process ended). A page's request for a new window comes
// out as pageRequested(address), for the window to check like any address it loads.
WebEngineView {
    id: view

    signal failed(string text)
    signal pageRequested(string address)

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
}
