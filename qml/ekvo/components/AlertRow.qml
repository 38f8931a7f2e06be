import QtQuick 2.15

// One notice of an alert view (60 pixels): the clock time, the picture, the sentence and the
// second line. Any click makes it current; menuAsked() on a right click, opened() on a left
// double click.
Rectangle {
    id: row

    property string picture: ""
    property string time: ""
    property string sentence: ""
    property string detail: ""

    signal menuAsked()
    signal opened()

    height: 60
    color: area.containsMouse ? "#def3fd" : "white"

    Text {
        id: timeText
        x: 10
        width: 46
        anchors.verticalCenter: parent.verticalCenter
        text: row.time
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.bold: true
        color: "#333333"
    }
    Image {
        id: icon
        anchors { left: timeText.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
        width: 30
        height: 30
        source: row.picture
    }
    Column {
        anchors { left: icon.right; leftMargin: 14; right: parent.right; rightMargin: 10
                  verticalCenter: parent.verticalCenter }
        spacing: 2
        Text {
            objectName: "alertRowSentence"
            width: parent.width
            text: row.sentence
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            color: "#333333"
        }
        Text {
            objectName: "alertRowDetail"
            visible: row.detail.length > 0
            width: parent.width
            height: 20
            text: row.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: "#999999"
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "lightgrey"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            if (row.ListView.view)
                row.ListView.view.currentIndex = index
            if (mouse.button === Qt.RightButton)
                row.menuAsked()
        }
        onDoubleClicked: {
            if (mouse.button === Qt.LeftButton)
                row.opened()
        }
    }
}
