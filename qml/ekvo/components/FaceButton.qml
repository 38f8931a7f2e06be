import QtQuick 2.15
import QtQuick.Window 2.15

// The chat tool bar's "表情": opens the emoticon picker above itself while the user is on line and
// puts the picked sign into the input at its cursor. The picker is made for each opening and goes
// when it closes.
Text {
    id: faceButton

    // The text area the signs go into.
    property Item input: null
    // Why the picker does not open now; empty when it may.
    property string refusal: ""
    property var picker: null

    signal refused(string text)

    objectName: "faceButton"
    textFormat: Text.PlainText
    font.pixelSize: 13
    color: "#54b3e1"
    text: "表情"

    function open() {
        if (onlinestatcontroller.getOnlineStat() !== 0) {
            refused("您已处于离线状态，无法发送信息，请上线后再次尝试")
            return
        }
        if (refusal !== "") {
            refused(refusal)
            return
        }
        if (!picker) {
            var component = Qt.createComponent("Face.qml")
            picker = component.createObject(null)
            if (!picker) {
                console.warn(component.errorString())
                return
            }
            picker.clicked.connect(faceButton.insertFace)
            picker.Component.destruction.connect(function() { faceButton.picker = null })
        }
        var window = faceButton.Window.window
        var at = faceButton.mapToItem(null, 0, 0)
        picker.x = Math.max(0, window.x + at.x - picker.width / 3)
        picker.y = Math.max(0, window.y + at.y - picker.height)
        picker.show()
        picker.requestActivate()
    }

    function insertFace(strId) {
        var sign = facecontroller.getSign(strId)
        if (!input || sign === "")
            return
        var at = input.cursorPosition
        input.insert(at, sign)
        input.cursorPosition = at + sign.length
        input.forceActiveFocus()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: faceButton.open()
    }
}
