import QtQuick 2.15

// A business card: name, post, company and phone of the card, all plain text.
Rectangle {
    id: bubble

    property var card: ({})

    width: 220
    height: column.height + 16
    radius: 6
    color: "#ffffff"
    border.color: "#d6e2ea"

    Image {
        id: picture
        x: 8
        y: 8
        width: 36
        height: 36
        source: "qrc:///qml/ekvo/components/images/userpic/default-userpic-person.png"
    }
    Column {
        id: column
        anchors.left: picture.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 8
        spacing: 2
        Text {
            objectName: "cardName"
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#333333"
            text: bubble.card.name || ""
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: [bubble.card.post || "", bubble.card.company || ""].filter(function(t) { return t !== "" }).join(" · ")
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: bubble.card.phone || ""
        }
        Text {
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: "#999999"
            text: "个人名片"
        }
    }
}
