import QtQuick 2.15

// A right click on a text box: Core's menu of 复制, 剪切, 粘贴 and 全选, whose entries come back
// here when the area name and the owner are this box's.
MouseArea {
    id: area

    property var edit: null
    property string areaName: "textArea"
    property string owner: ""
    // Pastes into the box; a window that sends what the clipboard holds (files, a picture)
    // replaces both.
    property var paste: function() { edit.paste() }
    property var pastable: function() { return edit.canPaste }

    objectName: "editMenuArea"
    anchors.fill: edit
    acceptedButtons: Qt.RightButton
    cursorShape: Qt.IBeamCursor

    // Core's menu answers every area: this one takes the choice of the menu it asked for.
    function mine(name, user) {
        return edit && menus.take(name + "/" + user) !== undefined
    }

    PendingAnswers { id: menus }

    onClicked: {
        edit.forceActiveFocus()
        menus.clear()
        menus.ask(areaName + "/" + owner)
        core.onSendMsgAreaMenu(edit.length > 0, pastable(), edit.selectedText !== "", areaName, owner, edit.readOnly)
    }

    Connections {
        target: core
        function onCopyClicked(name, user) { if (area.mine(name, user)) area.edit.copy() }
        function onCutClicked(name, user) { if (area.mine(name, user)) area.edit.cut() }
        function onPasteClicked(name, user) { if (area.mine(name, user)) area.paste() }
        function onSelectAllClicked(name, user) { if (area.mine(name, user)) area.edit.selectAll() }
    }
}
