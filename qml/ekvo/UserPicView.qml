import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// The user's own picture: one of the built-in pictures, or a square cut out of a picture file.
// Each save carries a token of its own; only the answer bearing it closes the window.
FramelessWindow {
    id: view
    objectName: "userPicView"
    title: "更换头像"
    width: 440
    height: 400
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    property string ekid: ""
    // The built-in picture chosen (1 to 35), 0 while none is.
    property int builtIn: 0
    // A cut-out of a picture file is held by the "userpic" image provider.
    property bool cropped: false
    // The token of the last save, -1 before any.
    property int token: -1

    // The window that says "保存成功" once this one has closed.
    property var owner: null

    onBtnCloseClicked: view.hide()

    function builtInUrl(number) {
        return "qrc:///qml/ekvo/components/images/userpic/userpic_" + number + ".png"
    }

    function open() {
        builtIn = 0
        cropped = false
        preview.source = ""
        tabs.currentIndex = 0
        placeOverOwner()
        show()
        raise()
        requestActivate()
    }

    // Centred on the main view, within the screen.
    function placeOverOwner() {
        if (!owner)
            return
        x = Math.max(0, Math.min(owner.x + (owner.width - width) / 2, Screen.width - width))
        y = Math.max(0, Math.min(owner.y + (owner.height - height) / 2, Screen.height - height))
    }

    function chooseBuiltIn(number) {
        builtIn = number
        cropped = false
        preview.source = builtInUrl(number)
    }

    // A token below 9999, never the last one again.
    function drawToken() {
        var drawn = token
        while (drawn === token)
            drawn = Math.floor(Math.random() * 9999)
        return drawn
    }

    function save() {
        token = drawToken()
        // Only the last save counts.
        saves.clear()
        saves.ask(token)
        if (cropped)
            userpiccontroller.saveUserPic(ekid, token)
        else if (builtIn > 0)
            userpiccontroller.saveSysPic(ekid, token, builtIn)
    }

    function answered(args) {
        if (saves.take(Number(args.packid)) === undefined) {
            notice.show("不是本次操作,保存失败")
        } else if (Number(args.result) === 0) {
            view.close()
            if (owner)
                owner.showNotice("保存成功")
        } else {
            notice.show("保存失败")
        }
    }

    TabBar {
        id: tabs
        x: 16
        y: 10
        width: 260
        TabButton { objectName: "builtInTab"; text: "系统头像" }
        TabButton { objectName: "croppedTab"; text: "自定义头像" }
    }

    Grid {
        id: builtInGrid
        visible: tabs.currentIndex === 0
        anchors.top: tabs.bottom
        anchors.topMargin: 10
        x: 16
        columns: 7
        spacing: 4
        Repeater {
            model: 35
            Rectangle {
                objectName: "builtInPic" + (index + 1)
                width: 34
                height: 34
                color: "transparent"
                border.width: view.builtIn === index + 1 ? 2 : 0
                border.color: "#2f8fd0"
                Image {
                    anchors.fill: parent
                    anchors.margins: 2
                    sourceSize: Qt.size(60, 60)
                    source: view.builtInUrl(index + 1)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.chooseBuiltIn(index + 1)
                }
            }
        }
    }

    Item {
        id: cropPage
        visible: tabs.currentIndex === 1
        anchors.top: tabs.bottom
        anchors.topMargin: 10
        x: 16
        width: 260
        height: 260

        Button {
            id: chooseFile
            objectName: "chooseUserPicFile"
            text: "选择图片"
            onClicked: fileChooser.choose()
        }
        Rectangle {
            id: cropArea
            anchors.top: chooseFile.bottom
            anchors.topMargin: 8
            width: 260
            height: 200
            color: "#eef2f5"
            border.color: "#dde6ec"

            Image {
                id: original
                objectName: "userPicOriginal"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                cache: false
                onStatusChanged: if (status === Image.Ready) Qt.callLater(selection.reset)
            }
            // The square to cut out, dragged within the shown picture.
            Rectangle {
                id: selection
                objectName: "userPicSelection"
                visible: original.status === Image.Ready
                color: "transparent"
                border.width: 2
                border.color: "#2f8fd0"

                readonly property real minX: (original.width - original.paintedWidth) / 2
                readonly property real minY: (original.height - original.paintedHeight) / 2

                function reset() {
                    width = Math.floor(Math.min(original.paintedWidth, original.paintedHeight) * 0.8)
                    height = width
                    x = minX + (original.paintedWidth - width) / 2
                    y = minY + (original.paintedHeight - height) / 2
                    Qt.callLater(view.crop)
                }
                // Cut out anew where the square was moved to, once per event-loop turn.
                onXChanged: if (visible) Qt.callLater(view.crop)
                onYChanged: if (visible) Qt.callLater(view.crop)

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.SizeAllCursor
                    drag.target: selection
                    drag.minimumX: selection.minX
                    drag.maximumX: selection.minX + original.paintedWidth - selection.width
                    drag.minimumY: selection.minY
                    drag.maximumY: selection.minY + original.paintedHeight - selection.height
                }
            }
        }
    }

    // Hands the selection, in the shown picture's pixels, to be cut out of the file.
    function crop() {
        var rateX = original.paintedWidth / original.implicitWidth
        var rateY = original.paintedHeight / original.implicitHeight
        core.setUserPicImage(original.source, rateX, rateY,
                             Qt.rect(Math.round(selection.x - selection.minX), Math.round(selection.y - selection.minY),
                                     selection.width, selection.height))
        builtIn = 0
        cropped = true
        preview.source = ""
        preview.source = "image://userpic/" + Qt.formatDateTime(new Date(), "yyyyMMddhhmmss")
    }

    Column {
        x: 300
        y: 50
        spacing: 8
        Image {
            id: preview
            objectName: "userPicPreview"
            width: 100
            height: 100
            cache: false
            fillMode: Image.PreserveAspectFit
        }
        Text {
            width: 100
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#666666"
            text: "预览"
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 10
        Button {
            objectName: "saveUserPicButton"
            text: "保存"
            enabled: view.cropped || view.builtIn > 0
            onClicked: view.save()
        }
        Button {
            text: "取消"
            onClicked: view.close()
        }
    }

    // In the folder of the last file sent, as the other choosers open.
    UploadDialog {
        id: fileChooser
        objectName: "userPicFileChooser"
        pictures: true
        selectMultiple: false
        nameFilters: ["图片 (*.png *.jpg *.jpeg *.bmp)"]
        onAccepted: original.source = fileUrl
    }

    NoticeBox {
        id: notice
        objectName: "userPicNotice"
    }

    PendingAnswers { id: saves }
    Connections {
        target: userpiccontroller
        function onEditUserPicResult(args) {
            if (view.visible && view.token >= 0)
                view.answered(args)
            else if (saves.take(Number(args.packid)) !== undefined)
                // Closed before its answer: told where the user is.
                saves.tell(null, Number(args.result) === 0 ? "保存成功" : "保存失败")
        }
    }
}
