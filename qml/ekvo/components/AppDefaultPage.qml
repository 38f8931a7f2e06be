import QtQuick 2.15
import QtQuick.Controls 2.15

// The page of a feature without entries: a picture, the warning `warnstr` and a button
// `btntext` that emits newClicked(). Shown only while showdefaultpage is true.
Rectangle {
    id: page

    property string warnstr: ""
    property string btntext: "新建"
    property bool showdefaultpage: true
    property url picture: "qrc:///qml/ekvo/components/images/emptypage.svg"

    signal newClicked()

    objectName: "appDefaultPage"
    visible: showdefaultpage
    color: "white"

    Column {
        anchors.centerIn: parent
        spacing: 16
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: page.picture
            sourceSize: Qt.size(96, 96)
        }
        Text {
            objectName: "defaultPageText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.warnstr
            textFormat: Text.PlainText
            color: "grey"
            font.pixelSize: 14
        }
        Button {
            objectName: "defaultPageButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.btntext
            onClicked: page.newClicked()
        }
    }
}
