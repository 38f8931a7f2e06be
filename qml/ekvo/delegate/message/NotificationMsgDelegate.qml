import QtQuick 2.15

// The organisation notifications.
MessageRow {
    picture: "qrc:/qml/ekvo/components/images/notification.png"
}
