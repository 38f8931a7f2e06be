import QtQuick 2.15
import QtQuick.Controls 2.15

// A nearby or recommended list: 8 entries a page with previous and next.
Item {
    id: block

    property string caption: ""
    property var entries: []
    property bool showDistance: false
    property bool waiting: true
    property int page: 0
    readonly property int pageSize: 8
    readonly property int pages: Math.max(1, Math.ceil(entries.length / pageSize))

    signal notice(string text)
    signal openCard(var person)

    onEntriesChanged: page = 0

    Label { id: heading; text: block.caption; font.bold: true }
    BusyIndicator {
        visible: block.waiting
        running: visible
        anchors.centerIn: parent
    }
    ListView {
        objectName: block.objectName + "List"
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: pager.top; topMargin: 4 }
        clip: true
        model: block.entries.slice(block.page * block.pageSize, (block.page + 1) * block.pageSize)
        delegate: OrgCrmSearchUserItemDelegate {
            person: modelData
            showDistance: block.showDistance
            width: ListView.view.width
            onNotice: block.notice(text)
            onOpenCard: block.openCard(person)
        }
    }
    Row {
        id: pager
        anchors { right: parent.right; bottom: parent.bottom }
        spacing: 4
        Button { text: "<"; enabled: block.page > 0; onClicked: block.page -= 1 }
        Button { text: ">"; enabled: block.page < block.pages - 1; onClicked: block.page += 1 }
    }
}
