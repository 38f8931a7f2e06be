import QtQml 2.15

// The windows of the logged-in account, in both interfaces: every window the root, its view
// requests, the office windows, the doors and the windows opened from other windows make for the
// account is kept here (root.create does it), and all of them close and go at log-out, so that none
// acts for the next account. What outlives an account (the log-in's own windows, settings of the
// computer, the main view, which the shell ends itself) is made with root.createLasting instead.
QtObject {
    id: registry

    property var windows: []

    // Whether an object kept here is still there: a destroyed one reads no properties, not even
    // its object name, which every object has.
    function alive(window) {
        return window && window.objectName !== undefined
    }

    // The window, now closed at log-out; null stays null.
    function keep(window) {
        if (!window)
            return null
        windows = windows.filter(alive)
        if (windows.indexOf(window) < 0)
            windows.push(window)
        return window
    }

    // Hides every window at once and destroys it; the properties of type QtObject that cached one
    // read null once it is gone.
    function closeAll() {
        var open = windows.filter(alive)
        windows = []
        for (var i = 0; i < open.length; ++i) {
            if (open[i].visible)
                open[i].visible = false
            open[i].destroy()
        }
    }

    function count() {
        return windows.filter(alive).length
    }
}
