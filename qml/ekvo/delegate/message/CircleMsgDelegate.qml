import QtQuick 2.15
import "entrypictures.js" as Pictures

// A circle: the group picture for circles of type 5, the circle picture for the others.
MessageRow {
    picture: Pictures.pictureOf(1, model.extra)
}
