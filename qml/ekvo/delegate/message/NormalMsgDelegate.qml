import QtQuick 2.15
import "entrypictures.js" as Pictures

// A one-to-one conversation: the colleague's picture and presence.
MessageRow {
    picture: Pictures.pictureOf(0, model.extra, messageView.orgid)
    presence: Pictures.presenceOf(model.extra.ekid)
}
