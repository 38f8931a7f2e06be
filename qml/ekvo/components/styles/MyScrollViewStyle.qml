import QtQuick 2.15
import QtQuick.Controls 2.15

// The views' slim scroll bar: `ScrollBar.vertical: MyScrollViewStyle {}`.
ScrollBar {
    id: bar

    contentItem: Rectangle {
        implicitWidth: 6
        radius: 3
        color: bar.pressed ? "#8fb8cc" : "#c5dbe6"
        opacity: bar.active ? 1 : 0.6
        // Nothing to scroll: no handle.
        visible: bar.size < 1.0
    }
}
