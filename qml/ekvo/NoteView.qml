import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "delegate"
import "views"

// The notepad window: the list of notes on the left (newest change first), the chosen note on
// the right, or the default page while there is none. Made once by the root (function type 4),
// closed and destroyed by its close button.
FramelessWindow {
    id: noteView

    property string caption: "云记事本"
    property var newNoteWindow: null

    objectName: "noteView"
    title: caption
    width: 860
    height: 600
    minimumWidth: 430
    minimumHeight: 200
    btnSetting: false
    showtitlepic: true
    titlepicpath: "qrc:///qml/ekvo/images/notepad.png"

    onBtnMinClicked: noteView.showMinimized()
    onBtnMaxClicked: noteView.visibility === Window.Maximized ? noteView.showNormal() : noteView.showMaximized()
    onBtnCloseClicked: noteView.destroy()

    function showNote(note) {
        if (note.msgid === undefined) {
            pane.active = false
            defaultPage.visible = true
            return
        }
        defaultPage.visible = false
        pane.active = true
        var view = pane.item
        view.caption = note.caption
        view.content = note.content
        view.origContent = note.content
        view.msgid = note.msgid
        view.noteId = note.id
    }

    // The note of a list row: caption, content, msgid and id.
    function rowNote(index) {
        var item = noteList.itemAtIndex(index)
        return item ? item.note : notecontroller.getLastNote()
    }

    function openNewNote() {
        if (newNoteWindow) {
            newNoteWindow.show()
            newNoteWindow.raise()
            return
        }
        // It lives on its own: closing the notepad leaves what is being written. It destroys itself
        // when closed, which empties the property.
        newNoteWindow = root.createOnItsOwn("NewNoteView.qml", { "resultAlert": noteAlert })
        if (!newNoteWindow)
            return
        newNoteWindow.show()
    }

    function deleteRow(index) {
        var note = rowNote(index)
        noteMask.infotext = "请稍等"
        noteMask.visible = true
        var done = notecontroller.deleteOneNote({ "edittype": 2, "msgid": Number(note.msgid) || 0, "msgtype": 0,
                                                  "caption": note.caption, "content": note.content, "extra": "",
                                                  "id": note.id })
        if (done) {
            notecontroller.slot_timerout()
            notecontroller.refershModel()
            noteAlert.show("删除成功")
        }
        noteMask.visible = false
    }

    Connections {
        target: notecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshNotes() {
            noteList.currentIndex = 0
            noteView.showNote(notecontroller.getLastNote())
        }
    }

    DiaryLeftBar {
        id: leftBar
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 300

        Item {
            property string title: "云记事本"
            ListView {
                id: noteList
                objectName: "noteList"
                anchors.fill: parent
                clip: true
                model: notemodel
                ScrollBar.vertical: ScrollBar {}
                delegate: NoteDelegate {
                    property var note: ({ "caption": model.caption, "content": model.content,
                                          "msgid": model.msgid, "id": model.id })
                    onClicked: {
                        noteList.currentIndex = index
                        noteView.showNote(note)
                    }
                    onDelClicked: {
                        deleteDialog.row = index
                        deleteDialog.detailedText = "确定要删除此记事本？"
                        deleteDialog.show()
                    }
                }
            }
        }
    }
    Rectangle {
        id: divider
        anchors { left: leftBar.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: "#e3f3fb"
    }
    Item {
        id: right
        anchors { left: divider.right; right: parent.right; top: parent.top; bottom: parent.bottom }

        Loader {
            id: pane
            anchors.fill: parent
            active: false
            sourceComponent: MyNoteView {
                alert: noteAlert
                mask: noteMask
                dialog: paneDialog
                onNewClicked: noteView.openNewNote()
            }
        }
        AppDefaultPage {
            id: defaultPage
            anchors.fill: parent
            visible: false
            showdefaultpage: visible
            btntext: "新建" + noteView.caption
            warnstr: "你还没有" + noteView.caption + "，快去创建吧！"
            onNewClicked: noteView.openNewNote()
        }
        CustomMessageDialog { id: paneDialog }
    }

    CustomMessageDialog {
        id: deleteDialog
        property int row: -1
        onAccepted: {
            hide()
            noteView.deleteRow(row)
        }
    }
    MaskLayerView {
        id: noteMask
        alert: noteAlert
    }
    Alert { id: noteAlert }

    Component.onCompleted: {
        notecontroller.refershModel()
    }
}
