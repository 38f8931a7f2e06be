import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components/styles"
import "../../components"

// One direction's transfer list of the shared folders (mode 1 uploads, 2 downloads): a row of
// 36 pixels per transfer with its progress, or the empty-list picture. listEmptied() asks the
// window to turn to the records once the list has become empty.
Item {
    id: view

    property int mode: 1
    property var fileModel: null
    property bool empty: filesharecontroller.getFileCount("", mode) === 0

    signal listEmptied()

    Connections {
        target: filesharecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onFileTransImageChanged(filetransmodel) {
            if (filetransmodel !== view.mode)
                return
            var nowEmpty = filesharecontroller.getFileCount("", view.mode) === 0
            var wasEmpty = view.empty
            view.empty = nowEmpty
            if (nowEmpty && !wasEmpty)
                view.listEmptied()
        }
    }

    Image {
        objectName: "emptyPicture" + view.mode
        visible: view.empty
        anchors.centerIn: parent
        source: view.mode === 1 ? "qrc:///qml/ekvo/images/icon-noftupload.svg"
                                : "qrc:///qml/ekvo/images/icon-noftdownload.svg"
    }

    ListView {
        id: list
        objectName: "transferList" + view.mode
        anchors.fill: parent
        visible: !view.empty
        clip: true
        model: view.fileModel
        ScrollBar.vertical: MyScrollViewStyle {}
        delegate: Item {
            id: row
            objectName: "transferRow" + index
            width: list.width
            height: 36

            Rectangle {
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                width: parent.width * Math.min(Math.max(Number(progress), 0), 1)
                color: "#DDEEFF"
            }
            Image {
                id: icon
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                width: 24
                height: 24
                source: "qrc" + uitls.getPixmapIconPath(suffix)
            }
            FileNameText {
                id: name
                objectName: "transferName"
                anchors { left: icon.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: parent.width * 0.38
                name: localname || ""
                font.pixelSize: 13
            }
            Text {
                id: size
                anchors { left: name.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                width: 70
                text: totalsize
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 12
            }
            Text {
                anchors { left: size.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
                width: 80
                text: createdate
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 12
            }
            Text {
                objectName: "transferState"
                anchors { right: cancel.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
                text: Number(progress) > 0 ? Math.round(Number(progress) * 100) + "%" : speed
                textFormat: Text.PlainText
                color: "#333333"
                font.pixelSize: 12
            }
            Button {
                id: cancel
                objectName: "cancelTransfer" + index
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                height: 26
                text: qsTr("取消")
                background: MyButtonStyle { control: cancel }
                contentItem: MyButtonText { control: cancel }
                onClicked: filesharecontroller.cancelFile("", index, send ? 1 : 2)
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: "#EEEEEE"
            }
        }
    }
}
