import QtQuick 2.15
import QtQuick.Controls 2.15

// A confirmation titled "提示" over the view, showing detailedText: "确定" emits accepted(),
// "取消" emits rejected() and hides it. Without rejectable it only tells: "确定" alone.
Rectangle {
    id: dialog

    property string detailedText: ""
    property bool rejectable: true

    signal accepted()
    signal rejected()

    function show() {
        visible = true
    }
    function hide() {
        visible = false
    }

    objectName: "messageDialog"
    anchors.fill: parent
    z: 950
    visible: false
    color: Qt.rgba(0, 0, 0, 0.3)

    MouseArea { anchors.fill: parent }
    Rectangle {
        anchors.centerIn: parent
        width: 300
        // From the content: a long text pushes the buttons down instead of running under them.
        height: head.height + message.implicitHeight + row.height + 48
        radius: 4
        color: "white"
        border.color: skin.skinColor

        Resource { id: skin }

        Rectangle {
            id: head
            width: parent.width
            height: 32
            color: skin.skinColor
            Text {
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                text: "提示"
                color: "white"
                font.pixelSize: 14
            }
        }
        Text {
            id: message
            objectName: "messageDialogText"
            anchors { top: head.bottom; left: parent.left; right: parent.right; margins: 12 }
            text: dialog.detailedText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
        }
        Row {
            id: row
            anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter; bottomMargin: 12 }
            spacing: 20
            Button {
                objectName: "messageDialogAccept"
                text: "确定"
                onClicked: dialog.accepted()
            }
            Button {
                objectName: "messageDialogReject"
                visible: dialog.rejectable
                text: "取消"
                onClicked: {
                    dialog.rejected()
                    dialog.hide()
                }
            }
        }
    }
}
