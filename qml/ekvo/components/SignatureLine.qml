import QtQuick 2.15
import QtQuick.Controls 2.15

// A signature line. The user's own is editable: "编辑个性签名" while it is empty, a box on a
// click; Return or leaving the box hands the text on without its surrounding blanks (edited, only
// when it changed), Escape keeps the line as it was.
Item {
    id: line

    property string signature: ""
    property bool editable: false
    property color color: "#ffffff"
    property int pixelSize: 12
    readonly property bool editing: editor.visible

    signal edited(string text)

    // What the service's answer to an edit of the own signature line says, by result.
    readonly property var resultTexts: ({ "0": "更新签名成功！", "3": "更新签名失败，签名过长！",
                                          "4": "更新签名失败，服务器回应超时！", "": "更新签名失败！" })
    function resultText(result) {
        var text = resultTexts[String(result)]
        return text !== undefined ? text : resultTexts[""]
    }

    implicitHeight: shown.implicitHeight
    visible: editable || signature !== ""

    function startEditing() {
        editor.text = signature
        editor.visible = true
        editor.forceActiveFocus()
        editor.selectAll()
    }

    function finish(save) {
        if (!editor.visible)
            return
        editor.visible = false
        var typed = editor.text.trim()
        if (save && typed !== signature)
            line.edited(typed)
    }

    Text {
        id: shown
        objectName: "signatureText"
        width: parent.width
        visible: !line.editing
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: line.pixelSize
        font.italic: line.signature === ""
        color: line.color
        opacity: line.signature === "" ? 0.8 : 1
        text: line.signature !== "" ? line.signature : "编辑个性签名"
        MouseArea {
            anchors.fill: parent
            enabled: line.editable
            cursorShape: line.editable ? Qt.IBeamCursor : Qt.ArrowCursor
            onClicked: line.startEditing()
        }
    }
    TextField {
        id: editor
        objectName: "signatureEditor"
        visible: false
        z: 1
        width: parent.width
        height: shown.implicitHeight + 8
        anchors.verticalCenter: parent.verticalCenter
        topPadding: 2
        bottomPadding: 2
        leftPadding: 4
        rightPadding: 4
        font.pixelSize: line.pixelSize
        selectByMouse: true
        placeholderText: "编辑个性签名"
        onEditingFinished: line.finish(true)
        Keys.onEscapePressed: line.finish(false)
    }
}
