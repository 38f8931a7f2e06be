import QtQuick 2.15

// The new-colleague recommendations.
MessageRow {
    picture: "qrc:/qml/ekvo/components/images/userpic/default-userpic-person.png"
}
