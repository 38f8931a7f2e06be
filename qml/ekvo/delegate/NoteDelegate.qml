import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One row of the notepad list (80 pixels): the caption, the text on one line, the time of the
// last change and the upload mark: the cloud when synchronised, "本地存储" while the change is
// only here. clicked(index) on a left click, delClicked() from the context menu's "删除".
Rectangle {
    id: row

    property bool current: ListView.isCurrentItem
    // Empty or -1: synchronised with the server.
    readonly property bool synchronised: String(model.unupload) === "" || Number(model.unupload) === -1

    signal clicked(int index)
    signal delClicked()

    objectName: "noteRow" + index
    width: ListView.view ? ListView.view.width : 300
    height: 80
    color: current || area.containsMouse ? "#def3fd" : "white"

    Resource { id: resource }

    // The current row's mark, in the skin colour.
    Rectangle {
        objectName: "currentRowMark"
        visible: row.current
        width: 3
        height: parent.height
        color: resource.skinColor
    }
    Column {
        anchors { fill: parent; leftMargin: 12; rightMargin: 10; topMargin: 8 }
        spacing: 6
        Text {
            objectName: "noteRowCaption"
            width: parent.width
            text: String(model.caption).replace(/\n/g, "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.bold: true
            color: "#333333"
        }
        Text {
            width: parent.width
            text: String(model.content).replace(/\n/g, " ")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            color: "#666666"
        }
        Item {
            width: parent.width
            height: 16
            Text {
                text: model.lastdate
                textFormat: Text.PlainText
                color: "grey"
                font.pixelSize: 12
            }
            Row {
                objectName: "noteRowMark"
                property bool cloud: row.synchronised
                anchors.right: parent.right
                spacing: 4
                Image {
                    objectName: row.synchronised ? "cloudMark" : "localMark"
                    source: row.synchronised ? "qrc:///qml/ekvo/images/cloud.png" : "qrc:///qml/ekvo/images/fail.png"
                    width: 16
                    height: 16
                }
                Text {
                    visible: !row.synchronised
                    text: "本地存储"
                    color: "#e6a23c"
                    font.pixelSize: 12
                }
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#e3f3fb"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            if (mouse.button === Qt.RightButton)
                menu.popup()
            else
                row.clicked(index)
        }
    }
    Menu {
        id: menu
        MenuItem {
            objectName: "noteRowDelete"
            text: "删除"
            onTriggered: row.delClicked()
        }
    }
}
