import QtQuick 2.15

// A one-to-one conversation.
MessageRow {
    picture: "qrc:/qml/ekvo/components/images/userpic/default-userpic-person.png"
}
