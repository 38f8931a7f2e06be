import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The form that adds a handling entry: the rate (0 to 100), "添加到日志", for the creator the
// exclusive "完成" (puts 100 in the rate), "中止" and "取消", the text (at most 200 characters) and
// "保存". submitted(text, rate, status, diary) once the text is not empty (or, when
// cancelWithoutText, "取消" is ticked); status 1 finished, 2 suspended, 3 cancelled, 0 none.
Column {
    id: form

    property bool iscreater: false
    property bool cancelWithoutText: false
    property string namePrefix: "refer"
    property alias text: referText.text
    property var alert: null

    signal submitted(string text, string rate, int status, int diary)

    function clear() {
        referText.text = ""
        rateField.text = ""
        for (var box of [diaryBox, finishBox, suspendBox, cancelBox])
            box.checked = false
    }

    function submit() {
        if (referText.text.trim() === "" && !(cancelWithoutText && cancelBox.checked)) {
            alert.show("办理情况不能为空")
            return
        }
        var status = finishBox.checked ? 1 : suspendBox.checked ? 2 : cancelBox.checked ? 3 : 0
        form.submitted(referText.text, rateField.text, status, diaryBox.checked ? 1 : 0)
    }

    spacing: 6
    Row {
        spacing: 6
        Text { text: "项目进度："; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
        TextFieldLine {
            id: rateField
            objectName: form.namePrefix + "RateField"
            width: 60
            validator: IntValidator { bottom: 0; top: 100 }
        }
        Text { text: "%"; anchors.verticalCenter: parent.verticalCenter }
        CheckBox { id: diaryBox; text: "添加到日志" }
    }
    Row {
        visible: form.iscreater
        spacing: 6
        CheckBox {
            id: finishBox
            text: "完成"
            onToggled: {
                if (checked)
                    suspendBox.checked = cancelBox.checked = false
                rateField.text = checked ? "100" : ""
            }
        }
        CheckBox {
            id: suspendBox
            text: "中止"
            onToggled: if (checked) finishBox.checked = cancelBox.checked = false
        }
        CheckBox {
            id: cancelBox
            text: "取消"
            onToggled: if (checked) finishBox.checked = suspendBox.checked = false
        }
    }
    Rectangle {
        width: parent.width
        height: 70
        border.color: "#cccccc"
        EditBox {
            id: referText
            objectName: form.namePrefix + "Text"
            anchors.fill: parent
            anchors.margins: 1
            maximumLength: 200
            placeholderText: "添加新的办理情况"
        }
    }
    Button {
        objectName: form.namePrefix + "Save"
        text: "保存"
        onClicked: form.submit()
    }
}
