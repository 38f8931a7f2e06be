import QtQuick 2.15

// A circle: the group picture for circles of type 5, the circle picture for the others.
MessageRow {
    picture: model.extra.circletype === 5
             ? "qrc:/qml/ekvo/components/images/userpic/default-userpic-group.png"
             : "qrc:/qml/ekvo/components/images/userpic/default-userpic-circle.png"
}
