import QtQuick 2.15
import "entrypictures.js" as Pictures

// A one-to-one conversation: the colleague's picture and presence, read again whenever presence
// changes.
MessageRow {
    id: normal
    // Grows with each presence report, so that the presence is read anew.
    property int presenceReports: 0
    picture: Pictures.pictureOf(0, model.extra, messageView.orgid)
    personEkid: model.extra && model.extra.ekid ? String(model.extra.ekid) : ""
    orgid: messageView.orgid
    presence: normal.presenceReports >= 0 ? Pictures.presenceOf(model.extra.ekid) : -1

    Connections {
        target: typeof onlinestatcontroller !== "undefined" ? onlinestatcontroller : null
        // unpaired: presence pushed by the service.
        function onUserOnlineStatusChange(strEkid, state) { normal.presenceReports++ }
        // unpaired: presence pushed by the service.
        function onOnlinestatchange() { normal.presenceReports++ }
    }
}
