import QtQuick 2.15
import QtQuick.Controls 2.15
import "regions.js" as Regions

// A region of China chosen from a drop-down: "不限地区", a province, or a province and one of its
// cities. `region` is empty, the province, or the province and the city joined by a comma.
Rectangle {
    id: chooser

    property string province: ""
    property string city: ""
    readonly property string region: province.length === 0 ? "" : city.length === 0 ? province : province + "," + city
    property string shownProvince: ""

    function choose(provinceName, cityName) {
        province = provinceName
        city = cityName
        drop.close()
    }

    implicitWidth: 150
    implicitHeight: 40
    border.color: drop.opened ? "#54b3e1" : "#bdbdbd"
    radius: 2

    Text {
        objectName: "regionText"
        anchors { left: parent.left; right: arrow.left; verticalCenter: parent.verticalCenter; leftMargin: 8 }
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: chooser.region.length > 0 ? "#333333" : "#999999"
        text: chooser.region.length > 0 ? chooser.region : "不限地区"
    }
    Text {
        id: arrow
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 8 }
        text: drop.opened ? "▲" : "▼"
        font.pixelSize: 10
        color: "#888888"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            chooser.shownProvince = chooser.province
            drop.open()
        }
    }

    Popup {
        id: drop
        y: chooser.height + 2
        width: 300
        height: 280
        padding: 1
        background: Rectangle { border.color: "#bdbdbd"; color: "white" }

        Row {
            anchors.fill: parent
            ListView {
                objectName: "regionProvinces"
                width: 130
                height: parent.height
                clip: true
                model: Regions.provinces
                header: RegionChoice {
                    objectName: "regionAny"
                    label: "不限地区"
                    current: chooser.shownProvince.length === 0
                    onPicked: chooser.choose("", "")
                }
                delegate: RegionChoice {
                    objectName: "regionProvince_" + modelData.name
                    label: modelData.name
                    current: modelData.name === chooser.shownProvince
                    onPicked: chooser.shownProvince = modelData.name
                }
                ScrollBar.vertical: ScrollBar {}
            }
            Rectangle { width: 1; height: parent.height; color: "#e0e0e0" }
            ListView {
                objectName: "regionCities"
                width: parent.width - 131
                height: parent.height
                clip: true
                model: {
                    for (var i = 0; i < Regions.provinces.length; ++i)
                        if (Regions.provinces[i].name === chooser.shownProvince)
                            return Regions.provinces[i].cities
                    return []
                }
                header: RegionChoice {
                    objectName: "regionWholeProvince"
                    visible: chooser.shownProvince.length > 0
                    height: visible ? 26 : 0
                    label: "全部地区"
                    current: chooser.province === chooser.shownProvince && chooser.city.length === 0
                    onPicked: chooser.choose(chooser.shownProvince, "")
                }
                delegate: RegionChoice {
                    objectName: "regionCity_" + modelData
                    label: modelData
                    current: chooser.province === chooser.shownProvince && modelData === chooser.city
                    onPicked: chooser.choose(chooser.shownProvince, modelData)
                }
                ScrollBar.vertical: ScrollBar {}
            }
        }
    }
}
