import QtQuick 2.15
import "entrypictures.js" as Pictures

// The work alerts.
MessageRow {
    picture: Pictures.pictureOf(4)
}
