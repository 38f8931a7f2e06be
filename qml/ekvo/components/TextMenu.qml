import QtQuick 2.15
import QtQuick.Controls 2.15

// The context menu of the text components: cut, copy, paste and select all on `target` (a
// TextInput or TextEdit); cut and paste only where the target may be edited.
Menu {
    id: menu

    property Item target: null
    property bool editable: target && !target.readOnly

    function openAt(x, y) {
        popup(target, x, y)
    }

    MenuItem {
        text: "剪切"
        enabled: menu.editable && menu.target.selectedText !== ""
        onTriggered: menu.target.cut()
    }
    MenuItem {
        text: "复制"
        enabled: menu.target && menu.target.selectedText !== ""
        onTriggered: menu.target.copy()
    }
    MenuItem {
        text: "粘贴"
        enabled: menu.editable && menu.target.canPaste
        onTriggered: menu.target.paste()
    }
    MenuItem {
        text: "全选"
        onTriggered: menu.target.selectAll()
    }
}
