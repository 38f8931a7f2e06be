import QtQuick 2.15

// A business card: its name, post, company and phone, each as plain text.
Column {
    property var record: null
    readonly property var card: record && record.content ? record.content : ({})

    objectName: "cardBubble"
    width: parent && parent.maxWidth !== undefined ? Math.min(200, parent.maxWidth) : 200
    spacing: 2
    Text {
        objectName: "cardName"
        width: parent.width
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.bold: true
        color: "#333333"
        text: card.name || ""
    }
    Repeater {
        model: [["职位", "post"], ["公司", "company"], ["电话", "phone"]]
        Text {
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: modelData[0] + "：" + (card[modelData[1]] || "")
        }
    }
    Rectangle { width: parent.width; height: 1; color: "#d6dde3" }
    Text {
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: "#999999"
        text: "个人名片"
    }
}
