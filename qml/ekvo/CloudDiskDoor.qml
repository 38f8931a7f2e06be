import QtQuick 2.15

// The one cloud-disk window of both interfaces: made on the first request, brought back with the
// space asked for on later ones, destroyed when it closes and at log-out. A request names a room
// and a kind: "circle" opens that circle's share, "1" the organisation's share, anything else the
// own cloud disk.
Item {
    id: door

    property string ownEkid: ""
    property QtObject window: null

    function open(roomId, shareType) {
        if (!window) {
            var component = Qt.createComponent("views/MyCloudDisk.qml")
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return
            }
            window = root.keepForAccount(component.createObject(door, { "ownEkid": ownEkid }))
            if (!window)
                return
            var made = window
            made.closed.connect(function() {
                if (door.window === made)
                    door.window = null
                made.destroy()
            })
        }
        window.openSpace(String(roomId), shareType === "circle" ? 4 : (String(shareType) === "1" ? 1 : 5))
    }

    function openOwn() {
        open(ownEkid, "5")
    }

    function openCircle(circleid) {
        open(circleid, "circle")
    }

    // Log-out: what still moves is cancelled with the window.
    function close() {
        if (!window)
            return
        filesharecontroller.cancelFiles("")
        window.finish()
    }

    Connections {
        target: orgarchcontroller
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openMyCloudDiskView(roomId, shareType) { door.open(roomId, shareType) }
    }
    Connections {
        target: systemtrayicon
        function onLogout() { door.close() }
    }
}
