import QtQuick 2.15

// The shared colours of the views: row hover and normal backgrounds, grey text, the skin colour
// of the window frames (the root's, which follows the skin chooser; its default where a view is
// loaded without the root) and the rules.
QtObject {
    readonly property color hoverColor: "#def3fd"
    readonly property color normalColor: "white"
    readonly property color greyText: "grey"
    readonly property color skinColor: typeof root !== "undefined" && root ? root.skinColor : "#54b3e1"
    readonly property color ruleColor: "#b6dee8"
    readonly property color ruleLightColor: "#e3f3fb"
    readonly property color textColor: "#333333"
}
