import QtQuick 2.15
import "entrypictures.js" as Pictures

// The organisation notifications.
MessageRow {
    picture: Pictures.pictureOf(3)
}
