import QtQuick 2.15
import "../../components"

// One row of the recent-conversation list: picture, caption, time, one line of content and the
// unread badge. Reads the roles of its row; the type delegates give the picture.
Rectangle {
    id: row

    property url picture
    // The colleague of a one-to-one entry: his own picture shows in place of picture.
    property string personEkid: ""
    property string orgid: ""
    // The colleague's presence (0 and 10 on line); -1 shows none.
    property int presence: -1
    signal opened()
    signal menuAsked()

    height: 55
    color: mouse.containsMouse ? "#eef3fa" : "transparent"

    PersonPicture {
        id: avatar
        objectName: "picture"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        ekid: row.personEkid
        orgid: row.orgid
        otherSource: row.picture
        fillMode: Image.PreserveAspectFit
    }

    Image {
        objectName: "presence"
        visible: row.presence >= 0
        anchors.right: avatar.right
        anchors.bottom: avatar.bottom
        width: 12
        height: 12
        source: row.presence === 0 || row.presence === 10 ? "qrc:/qml/ekvo/images/userStat/on_line.png"
                                                          : "qrc:/qml/ekvo/images/userStat/not_on_line.png"
    }

    Text {
        id: captionLabel
        objectName: "caption"
        anchors.left: avatar.right
        anchors.leftMargin: 10
        anchors.right: timeLabel.left
        anchors.rightMargin: 6
        y: 9
        text: model.extra && model.extra.ekid === "400" ? qsTr("Ekvo团队") : model.caption
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: "#222222"
        elide: Text.ElideRight
    }

    Text {
        id: timeLabel
        objectName: "datetime"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        text: model.datetime
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: "#999999"
    }

    Text {
        objectName: "content"
        anchors.left: captionLabel.left
        anchors.right: badge.visible ? badge.left : parent.right
        anchors.rightMargin: 10
        y: 31
        text: String(model.content).replace(/^[ \t\r\n]+/, "")
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#777777"
        elide: Text.ElideRight
        maximumLineCount: 1
        wrapMode: Text.NoWrap
    }

    Rectangle {
        id: badge
        objectName: "badge"
        visible: model.unread !== 0
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 30
        height: 16
        width: Math.max(16, badgeText.implicitWidth + 8)
        radius: 8
        color: "#f04134"

        Text {
            id: badgeText
            objectName: "badgeText"
            anchors.centerIn: parent
            text: model.unread > 99 ? "…" : String(model.unread)
            font.pixelSize: 10
            color: "white"
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#ececec"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onDoubleClicked: row.opened()
        onClicked: if (mouse.button === Qt.RightButton) row.menuAsked()
    }
}
