import QtQuick 2.15

// Shows its child items one at a time under a row of tab buttons titled by each child's `title`
// property; `current` is the index of the child shown (0 at first) and follows the clicks. The
// chosen tab is marked in the skin colour.
Item {
    id: bar

    property int current: 0
    default property alias pages: stack.data

    Resource { id: resource }

    Row {
        id: tabs
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 36
        Repeater {
            model: stack.children.length
            delegate: Rectangle {
                objectName: "leftBarTab" + index
                width: tabs.width / Math.max(1, stack.children.length)
                height: tabs.height
                color: index === bar.current ? "white" : "#eef6fb"
                Text {
                    anchors.centerIn: parent
                    text: stack.children[index].title !== undefined ? stack.children[index].title : ""
                    textFormat: Text.PlainText
                    color: index === bar.current ? resource.skinColor : "#666666"
                    font.pixelSize: 14
                }
                Rectangle {
                    objectName: "leftBarTabMark"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 2
                    color: index === bar.current ? resource.skinColor : "transparent"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.current = index
                }
            }
        }
    }
    Item {
        id: stack
        anchors { left: parent.left; right: parent.right; top: tabs.bottom; bottom: parent.bottom }
        onChildrenChanged: bar.showCurrent()
    }

    function showCurrent() {
        for (var i = 0; i < stack.children.length; ++i) {
            stack.children[i].visible = i === current
            stack.children[i].anchors.fill = stack
        }
    }
    onCurrentChanged: showCurrent()
    Component.onCompleted: showCurrent()
}
