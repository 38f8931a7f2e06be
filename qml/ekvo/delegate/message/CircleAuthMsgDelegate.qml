import QtQuick 2.15
import "entrypictures.js" as Pictures

// The circle join requests.
MessageRow {
    picture: Pictures.pictureOf(2)
}
