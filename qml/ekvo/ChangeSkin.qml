import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "components"

// The skin chooser, opened on the current colour and font: a click on a colour, or on a point of
// the colour picture (its colour read by Core), makes it the interface's colour at once (kept in
// the configuration, passed to the open windows through Core); another font, previewed here, is
// kept on "保存" and takes effect at the next start.
FramelessWindow {
    id: view
    objectName: "changeSkinView"
    title: "换肤"
    width: 400
    height: 470
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    btnSetting: false
    btnMin: false
    btnMax: false
    stretchable: false

    readonly property var schemes: [ "#0067b8", "#2d8cf0", "#1e9e6a", "#e35b5b", "#54b3e1", "#7a5cc6",
                                     "#f08c2e", "#3b4a5a" ]
    // The swatch of the current colour (-1: the colour is none of them) and the current font.
    property int chosen: -1
    property string currentFont: ""

    onBtnCloseClicked: view.hide()

    function refresh() {
        // The widget interface's colour (only it has this chooser), the scheme kept with it.
        var current = settings.skinColour()
        chosen = schemes[root.skinIndex] === current ? root.skinIndex : schemes.indexOf(current)
        currentFont = uitls.getFontFamily()
        var families = uitls.getFontFamilies()
        var index = uitls.getFontFamilyIndex()
        // A family that is not installed is still the current one: it is listed first.
        if (index < 0) {
            families = [ currentFont ].concat(families)
            index = 0
        }
        fonts.model = families
        fonts.currentIndex = index
    }

    // Keeps the font only when the user chose another one; the colour is kept on its click.
    function save() {
        if (fonts.currentText === currentFont) {
            view.close()
            return
        }
        settings.setValue(fonts.currentText, "fontfamily", "AppFont")
        currentFont = fonts.currentText
        notice.show("字体设置成功，重启程序后生效")
    }

    function choose(index) {
        chosen = index
        settings.setValue(index, "skinindex", "skin")
        settings.setValue(schemes[index], "skincolor", "skin")
        core.changeSkinColor(Qt.darker(schemes[index], 1.0))
    }

    // A colour of the picture, none of the schemes.
    function pick(colour) {
        chosen = schemes.indexOf(String(colour))
        settings.setValue(String(colour), "skincolor", "skin")
        core.changeSkinColor(colour)
    }

    ColumnLayout {
        anchors { fill: parent; margins: 16 }
        spacing: 10

        Label {
            text: "皮肤颜色"
            color: "#333333"
        }
        Grid {
            columns: 4
            spacing: 10
            Repeater {
                model: view.schemes
                Rectangle {
                    objectName: "skinColour" + index
                    width: 80
                    height: 36
                    radius: 3
                    color: modelData
                    border.width: index === view.chosen ? 3 : 0
                    border.color: "#333333"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.choose(index)
                    }
                }
            }
        }
        Image {
            id: picture
            objectName: "skinColourPicture"
            source: "images/skin/color.bmp"
            Layout.preferredWidth: 240
            Layout.preferredHeight: 120
            // The point of the picture under the pointer, as the picture is drawn.
            function pointAt(x, y) {
                return Qt.point(Math.min(sourceSize.width - 1, Math.floor(x * sourceSize.width / width)),
                                Math.min(sourceSize.height - 1, Math.floor(y * sourceSize.height / height)))
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.CrossCursor
                onClicked: view.pick(core.getColorByPoint(picture.pointAt(mouse.x, mouse.y)))
            }
        }
        Label {
            text: "字体"
            color: "#333333"
        }
        ComboBox {
            id: fonts
            objectName: "fontList"
            Layout.fillWidth: true
        }
        Label {
            objectName: "fontPreview"
            Layout.fillWidth: true
            text: "字体预览 Ekvo 123"
            textFormat: Text.PlainText
            font.family: fonts.currentText
            font.pixelSize: 16
            color: "#333333"
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "saveFontButton"
                text: "保存"
                onClicked: view.save()
            }
            Button {
                text: "关闭"
                onClicked: view.close()
            }
        }
    }

    NoticeBox { id: notice }
}
