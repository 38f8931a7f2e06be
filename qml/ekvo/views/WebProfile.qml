import QtQuick 2.15
import QtWebEngine 1.10

// The web data of one account (cookies, local storage, cache); its maker sets where it lives.
WebEngineProfile {
}
