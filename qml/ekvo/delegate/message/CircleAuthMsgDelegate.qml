import QtQuick 2.15

// The circle join requests.
MessageRow {
    picture: "qrc:/qml/ekvo/components/images/userpic/default-userpic-cardsys.png"
}
