import QtQuick 2.15
import "entrypictures.js" as Pictures

// The new-colleague recommendations.
MessageRow {
    picture: Pictures.pictureOf(6)
}
