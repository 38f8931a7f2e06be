import QtQuick 2.15

// A location: the static map picture (cached in the map folder once shown), the address as plain
// text and "打开"; a click on the picture or on "打开" opens the map service's page of the place.
Column {
    id: map

    property var record: null
    readonly property var place: record && record.content ? record.content : ({})
    readonly property string latitude: String(place.latitude || "")
    readonly property string longitude: String(place.longitude || "")

    objectName: "mapBubble"
    width: parent && parent.maxWidth !== undefined ? Math.min(150, parent.maxWidth) : 150
    spacing: 4
    Image {
        id: picture
        objectName: "mapPicture"
        width: 150
        height: 150
        fillMode: Image.PreserveAspectFit
        source: map.latitude !== "" ? chatcontroller.getMapImage(map.latitude, map.longitude) : ""
        onStatusChanged: {
            if (status !== Image.Ready || chatcontroller.findMapImage(map.latitude, map.longitude))
                return
            var file = chatcontroller.mapImageFile(map.latitude, map.longitude)
            if (file !== "")
                picture.grabToImage(function(result) { result.saveToFile(file) })
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: chatcontroller.openPlacePage(map.latitude, map.longitude)
        }
    }
    Text {
        objectName: "mapAddress"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#333333"
        text: String(map.place.address || "")
    }
    Text {
        objectName: "mapOpen"
        anchors.right: parent.right
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.underline: openArea.containsMouse
        color: "#2f8fd0"
        text: "打开"
        MouseArea {
            id: openArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: chatcontroller.openPlacePage(map.latitude, map.longitude)
        }
    }
}
