import QtQuick 2.15

// A separator two pixels high: a rule "#b6dee8" over a rule "#e3f3fb".
Column {
    height: 2
    Rectangle { width: parent.width; height: 1; color: "#b6dee8" }
    Rectangle { width: parent.width; height: 1; color: "#e3f3fb" }
}
