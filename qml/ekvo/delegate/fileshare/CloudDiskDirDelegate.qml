import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components/styles"
import "../../components"

// One row of the cloud-disk listing: a file or a folder with its size, date and sharer, a tick for
// the selection and, on a file, a download button. A folder being created, or a row being given a
// new name, shows a name editor instead of its name: Return hands the text on, Escape gives up.
Rectangle {
    id: row

    // The row's map of the listing (filesharetreemodel's "modelData").
    property var entry: ({})
    property int rowIndex: -1
    property bool checked: false
    property bool renaming: false

    readonly property bool folder: entry.nodetype !== "file"
    readonly property bool pending: Number(entry.newfolder) === 1
    readonly property bool editing: pending || renaming
    readonly property string name: folder ? String(entry.foldername || "") : String(entry.filename || "")

    signal toggled()
    signal opened()
    signal menuAsked()
    signal downloadAsked()
    signal nameEntered(string text)
    signal nameCancelled()

    objectName: (folder ? "cloudFolder_" : "cloudFile_") + name
    height: 40
    color: rowArea.containsMouse ? "#def3fd" : checked ? "#eef7fc" : "white"

    function startEditing() {
        editor.text = row.name
        editor.forceActiveFocus()
        editor.selectAll()
    }

    onEditingChanged: if (editing) Qt.callLater(startEditing)
    Component.onCompleted: if (editing) Qt.callLater(startEditing)

    MouseArea {
        id: rowArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            if (mouse.button === Qt.RightButton)
                row.menuAsked()
            else if (!row.editing)
                row.toggled()
        }
        onDoubleClicked: if (mouse.button === Qt.LeftButton && !row.editing) row.opened()
    }

    CheckBox {
        id: tick
        objectName: "cloudTick"
        anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
        visible: !row.pending
        // The listing's selection decides; a click asks for the change.
        checkable: false
        checked: row.checked
        onClicked: row.toggled()
    }
    Image {
        id: icon
        anchors { left: tick.right; leftMargin: 2; verticalCenter: parent.verticalCenter }
        width: 24
        height: 24
        fillMode: Image.PreserveAspectFit
        source: row.folder ? "qrc:///qml/ekvo/images/icon-folder.png"
                           : "qrc" + uitls.getPixmapIconPath(String(row.entry.suffix || ""))
    }
    FileNameText {
        id: nameText
        objectName: "cloudRowName"
        anchors { left: icon.right; leftMargin: 8; right: sizeText.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        visible: !row.editing
        name: row.name
        font.pixelSize: 13
        color: "#333333"
    }
    TextField {
        id: editor
        objectName: "cloudNameEditor"
        anchors { left: icon.right; leftMargin: 8; right: sizeText.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        height: 28
        visible: row.editing
        selectByMouse: true
        font.pixelSize: 13
        background: MyTextFieldStyle { control: editor }
        Keys.onReturnPressed: row.nameEntered(text)
        Keys.onEnterPressed: row.nameEntered(text)
        Keys.onEscapePressed: row.nameCancelled()
        // Escape gives the name up here; it does not close the window.
        Keys.onShortcutOverride: event.accepted = event.key === Qt.Key_Escape
    }
    Text {
        id: sizeText
        objectName: "cloudRowSize"
        anchors { right: dateText.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 80
        text: row.folder ? "-" : String(row.entry.sizetext || "")
        textFormat: Text.PlainText
        color: "#666666"
        font.pixelSize: 12
    }
    Text {
        id: dateText
        objectName: "cloudRowDate"
        anchors { right: ownerText.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 130
        text: row.folder ? "" : String(row.entry.editdate || "")
        textFormat: Text.PlainText
        color: "#666666"
        font.pixelSize: 12
    }
    Text {
        id: ownerText
        objectName: "cloudRowOwner"
        anchors { right: download.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 110
        text: row.entry.shareekid === undefined ? ""
            : filesharecontroller.getShareUserNameByEkid(String(row.entry.shareekid)) + "的分享"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "#666666"
        font.pixelSize: 12
    }
    Button {
        id: download
        objectName: "cloudRowDownload"
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 48
        height: 24
        opacity: row.folder ? 0 : 1
        enabled: !row.folder
        text: qsTr("下载")
        background: MyButtonStyle { control: download }
        contentItem: MyButtonText { control: download }
        onClicked: row.downloadAsked()
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: "#eeeeee"
    }
}
