import QtQuick 2.15
import QtQuick.Controls 2.15

// The circle selection dialog: the user's own circles (`circlemodel`), a click ticks or unticks
// one; "完成" hides the dialog and emits finished(), closing it only hides it. `chosen()` gives
// the ticked circles as {"circleid", "name"}, in the list's order.
FramelessWindow {
    id: farm

    // circleid -> name of the ticked circles.
    property var picked: ({})

    signal finished()

    objectName: "selectedCircleFarm"
    title: "选择群组"
    width: 320
    height: 400
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    stretchable: false
    btnMax: false
    btnMin: false
    btnSetting: false

    onBtnCloseClicked: farm.hide()

    // Ticks the given circles ({"circleid", "name"}) and nothing else.
    function init(circles) {
        var next = {}
        for (var i = 0; i < circles.length; ++i)
            next[String(circles[i].circleid)] = circles[i].name
        picked = next
    }

    function toggle(circleid, name) {
        var next = {}
        for (var id in picked)
            next[id] = picked[id]
        if (next[circleid] !== undefined)
            delete next[circleid]
        else
            next[circleid] = name
        picked = next
    }

    function chosen() {
        var list = []
        for (var row = 0; row < circlemodel.rowCount(); ++row) {
            var id = String(circlemodel.data(circlemodel.index(row, 0), 260))
            if (picked[id] !== undefined)
                list.push({ "circleid": id, "name": String(circlemodel.data(circlemodel.index(row, 0), 261)) })
        }
        return list
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: finishButton.top; margins: 8 }
        border.color: "#cccccc"
        ListView {
            id: circles
            objectName: "selectCircleList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: circlemodel
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                readonly property bool ticked: farm.picked[String(model.circleid)] !== undefined
                objectName: "selectCircle_" + model.circleid
                width: ListView.view.width
                height: 34
                color: circleArea.containsMouse ? "#def3fd" : "white"
                Text {
                    id: tick
                    anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                    width: 20
                    text: parent.ticked ? "☑" : "☐"
                    font.pixelSize: 15
                    color: "#54b3e1"
                }
                Text {
                    anchors { left: tick.right; right: parent.right; verticalCenter: parent.verticalCenter; margins: 6 }
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    text: model.circlename
                }
                MouseArea {
                    id: circleArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: farm.toggle(String(model.circleid), String(model.circlename))
                }
            }
        }
        Text {
            anchors.centerIn: parent
            visible: circles.count === 0
            text: "还没有群组"
            textFormat: Text.PlainText
            color: "grey"
            font.pixelSize: 13
        }
    }
    Button {
        id: finishButton
        objectName: "selectCircleFinish"
        anchors { right: parent.right; bottom: parent.bottom; margins: 8 }
        text: "完成"
        onClicked: {
            farm.hide()
            farm.finished()
        }
    }
}
