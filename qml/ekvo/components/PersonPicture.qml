import QtQuick 2.15

// A colleague's picture: the stored one while its file is on disk, looked up when the item is
// made (the service is asked for one missing here or changed there), the service's answer as it
// comes, and the default person meanwhile. A stored file that fails to load is asked for again,
// once. Without an account the item shows otherSource (the picture of a circle or a notice).
Image {
    id: picture

    property string ekid: ""
    property string orgid: ""
    property url otherSource: ""
    readonly property string defaultPicture: "qrc:/qml/ekvo/components/images/userpic/default-userpic-person.png"
    // Where the colleague's picture is, as last looked up or answered.
    property string located: ""
    // A stored picture that did not load: not shown again until the service sends another.
    property string failed: ""
    property bool askedAfterError: false

    readonly property bool controllerHere: typeof userpiccontroller !== "undefined"

    // The default person stored for a colleague without a picture is the default picture: one
    // URL for it, so that rows of such colleagues keep their image as it is.
    function shown(url) {
        url = String(url)
        if (url === "qrc:///" + defaultPicture.substring(5))
            return defaultPicture
        return url.indexOf(":") > 0 && url !== failed ? url : defaultPicture
    }

    function lookUp() {
        askedAfterError = false
        failed = ""
        if (ekid === "" || !controllerHere) {
            located = ""
            return
        }
        userpiccontroller.getUserpicFromLocal(ekid, 0, false)
        located = shown(userpiccontroller.getUserPic(ekid, orgid))
    }

    // Local pictures load on a thread of their own: a failure is told after the source is set.
    asynchronous: true
    source: ekid === "" ? otherSource : (located !== "" ? located : defaultPicture)

    onEkidChanged: lookUp()
    Component.onCompleted: lookUp()

    onStatusChanged: {
        if (status !== Image.Error || ekid === "" || String(source) === defaultPicture)
            return
        failed = String(source)
        located = defaultPicture
        if (askedAfterError || !controllerHere)
            return
        askedAfterError = true
        userpiccontroller.getEmpPic({ "getekid": ekid, "packid": 0, "type": 0 })
    }

    Connections {
        target: picture.controllerHere ? userpiccontroller : null
        // unpaired: a push of the service, shown where it belongs.
        function onUpdateUserpic(getekid, path, packid) {
            if (getekid === picture.ekid && picture.ekid !== "")
                picture.located = picture.shown(path)
        }
        // Stored pictures changed: one the service changed is asked for once, one stored shows.
        // unpaired: a list refresh: the view reads its models again.
        function onPicturesChanged() {
            if (picture.ekid !== "")
                picture.located = picture.shown(userpiccontroller.getUserPic(picture.ekid, picture.orgid))
        }
    }
}
