import QtQuick 2.15

// The customer-register reminders.
MessageRow {
    picture: "qrc:/qml/ekvo/images/orgcrmuseralert.png"
}
