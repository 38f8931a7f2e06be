import QtQuick 2.15
import "entrypictures.js" as Pictures

// The customer alerts.
MessageRow {
    picture: Pictures.pictureOf(5)
}
