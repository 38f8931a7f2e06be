import QtQuick 2.15

// The arrows of a picture viewer over the conversation's other pictures: given the record ids of
// the earlier and the later ones (the last entry of each is the nearest), an arrow steps to the
// nearest picture of its side, and the picture left goes onto the other.
Item {
    id: neighbours

    property var earlier: []
    property var later: []
    // The record shown now.
    property int current: -1

    signal stepped(int record)

    anchors.fill: parent

    function step(forward) {
        var from = forward ? later : earlier
        if (from.length === 0)
            return
        var to = forward ? earlier : later
        var next = Number(from.pop())
        to.push(String(current))
        earlier = forward ? to : from
        later = forward ? from : to
        stepped(next)
    }

    Text {
        objectName: "viewerEarlier"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: neighbours.earlier.length > 0
        textFormat: Text.PlainText
        font.pixelSize: 28
        color: "#ffffff"
        text: "‹"
        MouseArea {
            anchors.fill: parent
            onClicked: neighbours.step(false)
        }
    }
    Text {
        objectName: "viewerLater"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: neighbours.later.length > 0
        textFormat: Text.PlainText
        font.pixelSize: 28
        color: "#ffffff"
        text: "›"
        MouseArea {
            anchors.fill: parent
            onClicked: neighbours.step(true)
        }
    }
}
