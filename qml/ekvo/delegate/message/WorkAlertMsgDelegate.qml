import QtQuick 2.15

// The work reminders.
MessageRow {
    picture: "qrc:/qml/ekvo/images/workalert.png"
}
