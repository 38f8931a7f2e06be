import QtQuick 2.15
import QtQuick.Controls 2.15

// A file name from a peer or the server, after `prefix` ("[文件] "), on one line as
// Utils::shownFileName shows it. When it does not fit it is cut in the middle with its suffix kept
// (Utils::elidedFileName, as the widget interface cuts it), the prefix kept, and the whole name
// shows as a tool tip while the mouse is on it. It asks for the whole text's width, as a Text does.
Item {
    id: box

    property string name: ""
    property string prefix: ""
    readonly property string shownName: name !== "" ? uitls.shownFileName(name) : ""
    readonly property string fullText: prefix + shownName
    readonly property alias text: label.text
    readonly property bool cut: label.text !== fullText
    property alias font: label.font
    property alias color: label.color

    implicitWidth: whole.advanceWidth
    implicitHeight: label.implicitHeight

    TextMetrics {
        id: whole
        font: label.font
        text: box.fullText
    }
    TextMetrics {
        id: before
        font: label.font
        text: box.prefix
    }
    Text {
        id: label
        anchors.fill: parent
        textFormat: Text.PlainText
        // Two pixels to spare: the view may lay the text out a little wider than the metrics measure.
        text: box.prefix + (box.shownName === "" ? ""
            : uitls.elidedFileName(box.shownName, font, Math.max(0, box.width - 2 - before.advanceWidth)))
    }
    HoverHandler { id: hover }
    ToolTip {
        visible: box.cut && hover.hovered
        delay: 400
        width: Math.min(implicitWidth, 480)
        contentItem: Text {
            objectName: box.objectName + "Tip"
            text: box.shownName
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 12
            elide: Text.ElideRight
            font.pixelSize: 12
            color: "#333333"
        }
    }
}
