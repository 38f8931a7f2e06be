import QtQuick 2.15
import QtQuick.Controls 2.15

// A check box whose label is a name from the server, shown as typed.
CheckBox {
    id: box

    contentItem: Text {
        leftPadding: box.indicator.width + box.spacing
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font: box.font
        color: "#333333"
        text: box.text
    }
}
