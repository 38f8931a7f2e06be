import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The note form: a title of at most 12 characters and a text of at most 1000, with the count of
// characters left. The holder fills caption, content, origContent, msgid and noteId, reads the
// fields through collect() and gives its Alert as `alert`.
Item {
    id: form

    readonly property int titleMax: 12
    readonly property int contentMax: 1000
    property string caption: ""
    property string content: ""
    property string origContent: ""
    property var msgid: 0
    property var noteId: undefined
    property var alert: null
    property string funccaption: functioncontroller.getFunctionName(4)
    property alias captionText: titleField.text
    property alias contentText: contentBox.text

    onCaptionChanged: titleField.text = caption
    onContentChanged: contentBox.text = content

    // {"caption", "content"} ready to save, or null (with the reason shown) when there is no text.
    // A blank title becomes the first 12 characters of the text.
    function collect() {
        if (contentText.trim() === "") {
            if (alert)
                alert.show("内容不能为空")
            return null
        }
        if (captionText.trim() === "")
            captionText = contentText.substring(0, titleMax)
        return { "caption": captionText, "content": contentText }
    }

    TextFieldLine {
        id: titleField
        objectName: "noteTitleField"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        placeholderText: "输入" + form.funccaption + "标题"
        font.pixelSize: 14
        onTextChanged: {
            if (length > form.titleMax) {
                text = text.substring(0, form.titleMax)
                cursorPosition = length
                if (form.alert)
                    form.alert.show("标题最长%1个字".arg(form.titleMax))
            }
        }
    }
    Text {
        id: counter
        objectName: "noteCounter"
        anchors { right: parent.right; top: titleField.bottom; topMargin: 6 }
        textFormat: Text.StyledText
        text: "还可以输入<font color=\"green\">%1</font>字".arg(form.contentMax - contentBox.textArea.length)
        color: "grey"
        font.pixelSize: 12
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: counter.bottom; bottom: parent.bottom; topMargin: 4 }
        border.color: "#cccccc"
        EditBox {
            id: contentBox
            objectName: "noteContentBox"
            anchors.fill: parent
            anchors.margins: 1
            maximumLength: form.contentMax
            placeholderText: "仅输入内容时，前12字默认为标题"
        }
    }
}
