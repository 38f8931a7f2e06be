import QtQuick 2.15

// The page row of a tree level: "上一页", "current/total", "下一页". A turn is offered only where
// there is a page to turn to; the buttons are "<prefix>PrePage" and "<prefix>NextPage", the count
// "<prefix>PageText".
Row {
    id: bar

    property string prefix: ""
    property int currentPage: 1
    property int totalPage: 1

    signal previous()
    signal next()

    spacing: 14

    Text {
        objectName: bar.prefix + "PrePage"
        readonly property bool enabledTurn: bar.currentPage > 1
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: enabledTurn ? "#54b3e1" : "#bbbbbb"
        text: "上一页"
        MouseArea {
            anchors.fill: parent
            enabled: parent.enabledTurn
            onClicked: bar.previous()
        }
    }
    Text {
        objectName: bar.prefix + "PageText"
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#666666"
        text: bar.currentPage + "/" + bar.totalPage
    }
    Text {
        objectName: bar.prefix + "NextPage"
        readonly property bool enabledTurn: bar.currentPage < bar.totalPage
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: enabledTurn ? "#54b3e1" : "#bbbbbb"
        text: "下一页"
        MouseArea {
            anchors.fill: parent
            enabled: parent.enabledTurn
            onClicked: bar.next()
        }
    }
}
