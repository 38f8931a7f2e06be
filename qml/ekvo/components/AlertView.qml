import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// The frame of both alert views: the days of one notice group (newest first) in a scroll view,
// "清空所有记录" below, the empty picture and text while there is no notice. The view's close
// button destroys it.
FramelessWindow {
    id: view

    property int group: 0
    property string emptyText: ""
    property Component dayDelegate

    signal cleared()

    width: 360
    height: 500
    minimumWidth: 360
    minimumHeight: 500
    // Not kept on top: what its rows open comes up in front of it.
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
    btnSetting: false
    btnMin: false
    btnMax: false

    onBtnCloseClicked: view.destroy()

    // Clears the day list and appends one element per day.
    function fillDays() {
        days.clear()
        var list = systemnotifypushcontroller.getSysNotifyDateList(group)
        for (var i = 0; i < list.length; ++i)
            days.append({ "date": list[i] })
    }

    function clearAll() {
        systemnotifypushcontroller.delSysNotifyMsgByType(group)
        days.clear()
    }

    ListModel { id: days }

    Item {
        id: area
        anchors.fill: parent

        ScrollView {
            id: scroller
            visible: days.count > 0
            anchors { fill: parent; bottomMargin: 46 }
            clip: true
            ListView {
                objectName: "alertDays"
                model: days
                delegate: view.dayDelegate
            }
        }
        Rectangle {
            visible: days.count > 0
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 46
            color: "white"
            HyperLink {
                objectName: "clearAllLink"
                anchors.centerIn: parent
                text: "清空所有记录"
                labelColor: "#579ff1"
                onClicked: view.clearAll()
            }
        }
        Item {
            objectName: "alertEmptyPage"
            visible: days.count === 0
            anchors.fill: parent
            Image {
                id: emptyPicture
                anchors.horizontalCenter: parent.horizontalCenter
                y: (area.height - height - 36) / 2
                source: "qrc:/qml/ekvo/orgcrm/images/searchnoresult.png"
            }
            Text {
                objectName: "alertEmptyText"
                anchors { horizontalCenter: parent.horizontalCenter; top: emptyPicture.bottom; topMargin: 20 }
                text: view.emptyText
                font.pixelSize: 16
                color: "#666666"
            }
        }
    }
}
