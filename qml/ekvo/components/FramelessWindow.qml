import QtQuick 2.15
import QtQuick.Window 2.15

// A frameless top-level window in the skin colour with a 36-pixel title row: the title text, an
// optional title picture and the buttons setting, minimise, maximise and close, each of which
// can be hidden. The buttons only raise their signals; the window decides what they do. Escape
// and the system's close request raise btnCloseClicked() too. The content goes below the title
// row (the default property).
Window {
    id: frame

    property alias titlepicpath: titlePic.source
    property bool showtitlepic: false
    property bool btnSetting: true
    property bool btnMin: true
    property bool btnMax: true
    property bool btnClose: true
    property url setbtnNormal: "qrc:///qml/ekvo/images/setbtn-normal.png"
    property url setbtnHovered: "qrc:///qml/ekvo/images/setbtn-hovered.png"
    property url setbtnPressed: "qrc:///qml/ekvo/images/setbtn-pressed.png"
    property bool stretchable: true
    // A dialog: shown, it is transient for the window it was opened from (the shell sets it).
    property bool belongsToOpener: true
    property color skinColor: resource.skinColor
    default property alias content: body.data

    signal btnMinClicked()
    signal btnMaxClicked()
    signal btnCloseClicked()
    signal btnSettingClicked()

    // A dialog window (transient for its opener on the desktop) unless the window says otherwise.
    flags: Qt.Dialog | Qt.FramelessWindowHint
    color: skinColor

    // The tray is told of each window shown or hidden, as of every QML window.
    onVisibleChanged: {
        if (typeof systemtrayicon !== "undefined" && systemtrayicon)
            systemtrayicon.onEmptyWorkingSet()
    }

    onClosing: {
        close.accepted = false
        frame.btnCloseClicked()
    }

    Resource { id: resource }

    Shortcut {
        sequence: "Escape"
        // Raised once the key event is done: closing may destroy the window or what has the focus.
        onActivated: Qt.callLater(frame.btnCloseClicked)
    }

    Item {
        id: titleRow
        objectName: "titleRow"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 36

        MouseArea {
            anchors.fill: parent
            onPressed: frame.startSystemMove()
            onDoubleClicked: frame.btnMaxClicked()
        }
        Image {
            id: titlePic
            objectName: "titlePicture"
            visible: frame.showtitlepic && status === Image.Ready
            anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
            width: 20
            height: 20
            fillMode: Image.PreserveAspectFit
        }
        Text {
            objectName: "windowTitle"
            anchors {
                left: titlePic.visible ? titlePic.right : parent.left
                leftMargin: 10
                right: buttons.left
                verticalCenter: parent.verticalCenter
            }
            text: frame.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 14
        }
        Row {
            id: buttons
            anchors { right: parent.right; top: parent.top }
            height: parent.height

            TitleButton {
                objectName: "btnSetting"
                visible: frame.btnSetting
                picture: pressed ? frame.setbtnPressed : hovered ? frame.setbtnHovered : frame.setbtnNormal
                onClicked: frame.btnSettingClicked()
            }
            TitleButton {
                objectName: "btnMin"
                visible: frame.btnMin
                glyph: "—"
                onClicked: frame.btnMinClicked()
            }
            TitleButton {
                objectName: "btnMax"
                visible: frame.btnMax
                glyph: "□"
                onClicked: frame.btnMaxClicked()
            }
            TitleButton {
                objectName: "btnClose"
                visible: frame.btnClose
                glyph: "×"
                hoverColor: "#e81123"
                onClicked: frame.btnCloseClicked()
            }
        }
    }

    Rectangle {
        id: body
        anchors { left: parent.left; right: parent.right; top: titleRow.bottom; bottom: parent.bottom }
        anchors.margins: 1
        anchors.topMargin: 0
        color: "white"
        clip: true
    }

    // Edges the user can pull when the window may be resized.
    Repeater {
        model: frame.stretchable ? [
            { edges: Qt.RightEdge, x: frame.width - 4, y: 0, w: 4, h: frame.height, shape: Qt.SizeHorCursor },
            { edges: Qt.BottomEdge, x: 0, y: frame.height - 4, w: frame.width, h: 4, shape: Qt.SizeVerCursor },
            { edges: Qt.RightEdge | Qt.BottomEdge, x: frame.width - 8, y: frame.height - 8, w: 8, h: 8,
              shape: Qt.SizeFDiagCursor }
        ] : []
        delegate: MouseArea {
            x: modelData.x
            y: modelData.y
            width: modelData.w
            height: modelData.h
            cursorShape: modelData.shape
            onPressed: frame.startSystemResize(modelData.edges)
        }
    }
}
