import QtQuick 2.15

// The open circle chat windows: one per circle, registered with "circlechatwindowmanager" so
// that received messages find it; made on demand and destroyed when closed.
QtObject {
    id: windows

    property var opened: ({})
    property string orgid: ""

    // A window's "文件共享": the circle's share in the cloud disk.
    signal openCloudDisk(string circleid)

    function keyOf(circleid) {
        return circlechatwindowmanager.getKey({ "ekid": circleid })
    }

    function open(circleid, name) {
        var window = opened[circleid]
        if (!window) {
            var component = Qt.createComponent("CircleChatView.qml")
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return null
            }
            // Owned by this object rather than by the script engine: a collection between the
            // destroy() of a closed window and its deletion tore the window's context down first,
            // and its items then laid out once more with nothing to read.
            window = component.createObject(windows, { "circleid": circleid, "circlename": name, "orgid": orgid })
            window.closed.connect(function(id) { windows.close(id) })
            window.openShare.connect(windows.openCloudDisk)
            opened[circleid] = window
            circlechatwindowmanager.insert(keyOf(circleid), window)
            circlechatwindowmanager.setIco(keyOf(circleid), window.path)
            window.open()
            circlecontroller.getCircelRoamMsg({ "roomid": Number(circleid), "count": 60 })
        }
        window.show()
        window.raise()
        window.requestActivate()
        return window
    }

    // An entry of Core's member menu, for the open window of the member's circle.
    function editMember(map) {
        var window = opened[String(map.circleid)]
        if (window)
            window.editMember(map)
    }

    function close(circleid) {
        var window = opened[circleid]
        if (!window)
            return
        delete opened[circleid]
        circlechatwindowmanager.remove(keyOf(circleid), window)
        circlecontroller.delMsgModel(circleid)
        circlecontroller.delUserModel(circleid)
        window.destroy()
    }

    function closeAll() {
        for (var id in opened)
            close(id)
    }
}
