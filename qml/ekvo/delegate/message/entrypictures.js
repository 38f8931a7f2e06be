// Pictures of the recent-conversation entries, by entry type; shared by the conversation tab and
// the tray pop-up. Not a library script: it reads the importing view's context.

var images = "qrc:/qml/ekvo/components/images/"

// The colleague's own picture when the directory has one, else the default person. A binding
// that calls it looks again whenever a stored picture changed.
function personPicture(ekid, orgid) {
    var fallback = images + "userpic/default-userpic-person.png"
    if (typeof userpiccontroller === "undefined" || !ekid || !orgid)
        return fallback
    // Read so that the calling binding follows each change.
    void userpiccontroller.changes
    var url = String(userpiccontroller.getUserPic(ekid, orgid))
    return url.indexOf(":") > 0 ? url : fallback
}

function pictureOf(type, extra, orgid) {
    switch (type) {
    case 0: return personPicture(extra ? extra.ekid : "", orgid)
    case 1: return images + (extra && extra.circletype === 5 ? "userpic/default-userpic-group.png"
                                                             : "userpic/default-userpic-circle.png")
    case 2: return images + "userpic/default-userpic-cardsys.png"
    case 3: return images + "notification.png"
    case 4: return "qrc:/qml/ekvo/images/workalert.png"
    case 5: return "qrc:/qml/ekvo/images/orgcrmuseralert.png"
    case 6: return "qrc:/qml/ekvo/images/colleaguerecommend.png"
    default: return images + "userpic/default-userpic-person.png"
    }
}

// 0 and 10 are on line; -1 when presence is unknown here or the account is the service's own
// team account "400" (nothing shown).
function presenceOf(ekid) {
    if (typeof onlinestatcontroller === "undefined" || !ekid || ekid === "400")
        return -1
    return onlinestatcontroller.getOnlineStatEkid(ekid)
}

// On line, or on line and being asked again while his department is read.
function onLine(ekid) {
    var state = presenceOf(ekid)
    return state === 0 || state === 10
}
