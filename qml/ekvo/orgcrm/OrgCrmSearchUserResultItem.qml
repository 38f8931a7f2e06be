import QtQuick 2.15
import QtQuick.Controls 2.15

// The result list of a text search, 20 entries a page, with the page buttons below.
Item {
    id: results

    property var entries: []
    property int page: 0
    readonly property int pageSize: 20
    readonly property int pages: Math.max(1, Math.ceil(entries.length / pageSize))

    signal back()
    signal notice(string text)
    signal openCard(var person)

    onEntriesChanged: page = 0

    Row {
        id: title
        spacing: 8
        Button { objectName: "crmSearchBack"; text: "<"; flat: true; onClicked: results.back() }
        Label { text: "搜索结果"; anchors.verticalCenter: parent.verticalCenter }
    }
    Label {
        objectName: "crmSearchNothing"
        visible: results.entries.length === 0
        anchors.centerIn: parent
        text: "没有找到符合条件的客户"
    }
    ListView {
        objectName: "crmSearchResults"
        anchors { left: parent.left; right: parent.right; top: title.bottom; bottom: pager.top; topMargin: 4 }
        clip: true
        model: results.entries.slice(results.page * results.pageSize, (results.page + 1) * results.pageSize)
        delegate: OrgCrmSearchUserItemDelegate {
            person: modelData
            width: ListView.view.width
            onNotice: results.notice(text)
            onOpenCard: results.openCard(person)
        }
    }
    Row {
        id: pager
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        spacing: 4
        Button { visible: results.page > 0; text: "上一页"; onClicked: results.page -= 1 }
        Repeater {
            model: results.entries.length > 0 ? results.pages : 0
            Button {
                text: String(index + 1)
                highlighted: index === results.page
                onClicked: results.page = index
            }
        }
        Button { visible: results.page < results.pages - 1; text: "下一页"; onClicked: results.page += 1 }
    }
}
