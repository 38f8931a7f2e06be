import QtQuick 2.15
import QtQuick.Window 2.15

// The office windows of the function catalogue and the work board, in both interfaces: the
// built-in features the root does not open itself (work diaries, the circle tab, organisation
// maintenance, the calendar, the received-files folder, the application manager), one web window
// per caption, and the work board of the tray and of the widget main window. Each window is made
// on request, brought to the front when asked again, and destroyed when closed or at log-out (they
// are the account's windows, root.keepForAccount).
Item {
    id: office

    // The QML main view, null in the widget interface.
    property var mainView: null
    property string ownEkid: ""
    property string orgid: ""
    // Open windows by feature, and web windows by caption.
    property var windows: ({})
    property var webWindows: ({})
    // One web profile per account, by its folder: kept for the program's life, so a later log-in
    // of the account finds its web sessions and no other account ever sees them.
    property var webProfiles: ({})

    // The catalogue's enterprise disk is the organisation's share in the program's cloud-disk window.
    readonly property string cloudDiskCaption: "企业网盘"

    function bringUp(window) {
        window.show()
        window.raise()
        window.requestActivate()
    }

    // The window kept in `table` under key, made from file when there is none.
    function windowOf(table, key, file, properties) {
        var window = table[key]
        if (window)
            return window
        var component = Qt.createComponent(file)
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        window = root.keepForAccount(component.createObject(office, properties || {}))
        if (!window)
            return null
        table[key] = window
        window.Component.destruction.connect(function() {
            if (table[key] === window)
                delete table[key]
        })
        return window
    }

    function open(key, file, properties) {
        var window = windowOf(windows, key, file, properties)
        if (window)
            bringUp(window)
        return window
    }

    // A built-in feature of types 3, 6, 8, 9, 10 and 111; any other type does nothing.
    function openFunction(funcType, caption) {
        if (funcType === 3) {
            open("diary", "DiaryView.qml", { "caption": caption || "工作日志", "orgid": orgid, "ownEkid": ownEkid })
        } else if (funcType === 6) {
            if (mainView)
                mainView.showCircleTab()
            else
                windowcontroller.showWidgetCircleTab()
        } else if (funcType === 8) {
            if (orgarchcontroller.getUserType() !== 0)
                notice.say("非管理员没有操作权限！")
            else
                open("orgMaintenance", "OrgMaintenanceView.qml", { "orgid": orgid })
        } else if (funcType === 9) {
            open("calendar", "WorkCalendarFarm.qml", { "orgid": orgid, "ownEkid": ownEkid })
        } else if (funcType === 10) {
            windowcontroller.openFileDir()
        } else if (funcType === 111) {
            open("appManager", "AppManagerView.qml")
        }
    }

    // The logged-in account's web profile, made on first use; null without the web engine. Off
    // the record (and made anew) when the account's folder cannot be made.
    function webProfile() {
        var folder = functioncontroller.webStorageFolder()
        if (folder !== "" && webProfiles[folder])
            return webProfiles[folder]
        var place = folder !== "" ? { "storageName": folder.split("/").pop(), "offTheRecord": false,
                                      "persistentStoragePath": folder, "cachePath": folder + "/cache" }
                                  : { "offTheRecord": true }
        // Before the web engine's module is loaded, which wants the shared GL context there.
        functioncontroller.webEngineStarting(true)
        var component = Qt.createComponent("views/WebProfile.qml")
        var profile = component.status === Component.Ready ? component.createObject(office, place) : null
        functioncontroller.webEngineStarting(false)
        if (profile && folder !== "")
            webProfiles[folder] = profile
        return profile
    }

    function openWebKit(caption, url, mode, itype, editurl) {
        if (caption === cloudDiskCaption) {
            orgarchcontroller.openMyColoudDiskView(orgid, "1")
            return
        }
        var window = webWindows[caption] || windowOf(webWindows, caption, "WebAppView.qml",
                              { "caption": caption, "url": url, "mode": mode, "itype": itype, "editurl": editurl,
                                "profile": webProfile() })
        if (window)
            bringUp(window)
    }

    function openWorkBoard() {
        open("workBoard", "WorkBoardWindow.qml", { "orgid": orgid, "ownEkid": ownEkid })
    }

    // Log-out: the windows themselves go with the account's (root.create); the tables forget them.
    function closeAll() {
        windows = {}
        webWindows = {}
    }

    Connections {
        target: functioncontroller
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openWebKit(caption, url, mode, itype, editurl) {
            office.openWebKit(caption, url, mode, itype, editurl)
        }
    }
    Connections {
        target: systemtrayicon
        function onOpenWorkBoardWindow() { office.openWorkBoard() }
        function onLogout() { office.closeAll() }
    }

    // A short message of the dispatch (a refusal), over the screen's middle, made at the first.
    Loader {
        id: notice
        active: false
        sourceComponent: Component {
            Window {
                id: noticeWindow

                function say(text) {
                    noticeText.text = text
                    show()
                    raise()
                    noticeTimer.restart()
                }

                objectName: "officeNotice"
                flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
                width: Math.max(220, noticeText.implicitWidth + 40)
                height: 56
                x: (Screen.width - width) / 2
                y: (Screen.height - height) / 2
                color: Qt.rgba(0, 0, 0, 0.8)

                Text {
                    id: noticeText
                    objectName: "officeNoticeText"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                }
                Timer {
                    id: noticeTimer
                    interval: 2000
                    onTriggered: noticeWindow.hide()
                }
            }
        }

        function say(text) {
            active = true
            item.say(text)
        }
    }
}
