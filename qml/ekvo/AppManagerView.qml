import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"

// The application manager ("更多应用"): the home page's applications ("常用应用", drag to reorder,
// × to remove), the catalogue's categories and the applications of the chosen one (a click opens
// one, "添加" puts it on the home page). Every change goes to the server, and the lists follow its
// answer. "刷新" asks for the whole catalogue again, at most once in 3 seconds.
FramelessWindow {
    id: manager

    property var categories: []
    property int category: -1
    property var entries: []

    objectName: "appManagerView"
    title: "应用管理"
    width: 720
    height: 560
    minimumWidth: 560
    minimumHeight: 420
    btnSetting: false
    btnMax: false

    onBtnMinClicked: manager.showMinimized()
    onBtnCloseClicked: manager.destroy()

    // The lists are set only when they changed, so that a tile is not rebuilt under the mouse.
    function reload() {
        var found = functioncontroller.getFuncTypeModel()
        if (JSON.stringify(found) !== JSON.stringify(categories))
            categories = found
        if (category < 0 && categories.length > 0)
            category = categories[0].funtypecode
        choose(category)
    }

    function choose(code) {
        category = code
        var found = code < 0 ? [] : functioncontroller.getFuncListByTypeCode(code)
        if (JSON.stringify(found) !== JSON.stringify(entries))
            entries = found
    }

    function isOnHomePage(entry) {
        return functioncontroller.findHomepageFunction(String(entry.funcid))
    }

    // The controller answers during the call, only when the function is there already.
    function addToHomePage(funcid) {
        asked.ask(funcid)
        functioncontroller.addHomepageFunction(funcid)
        asked.forget(funcid)
    }

    PendingAnswers { id: asked }
    Connections {
        target: functioncontroller
        // unpaired: a list refresh: the view reads its models again.
        function onSignal_homepagefunctionlistchanged() { manager.reload() }
        function onAddHomePageFunctionResult(result) {
            if (asked.takeFirst() !== undefined && result === 1)
                alert.show("此应用已添加")
        }
    }

    Item {
        id: common
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        height: Math.max(commonTiles.height, 100) + commonTitle.height + 8

        Text {
            id: commonTitle
            text: "常用应用"
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: "#333333"
        }
        Button {
            id: refresh
            objectName: "appManagerRefresh"
            anchors { right: parent.right; verticalCenter: commonTitle.verticalCenter }
            text: "刷新"
            onClicked: {
                enabled = false
                refreshPause.restart()
                functioncontroller.getEnterpriseFuncList()
            }
            Timer {
                id: refreshPause
                interval: 3000
                onTriggered: refresh.enabled = true
            }
        }
        AppGrid {
            id: commonTiles
            objectName: "appManagerHomeTiles"
            anchors { left: parent.left; right: parent.right; top: commonTitle.bottom; topMargin: 8 }
            tilePrefix: "homeTile_"
            model: appfunclistmodel
            onReordered: functioncontroller.setHomepageFuncList(ids)
            decoration: Component {
                Rectangle {
                    objectName: "appRemove_" + (parent && parent.tileEntry ? parent.tileEntry.caption : "")
                    width: 18
                    height: 18
                    radius: 9
                    color: "#e53935"
                    Text {
                        anchors.centerIn: parent
                        text: "×"
                        color: "white"
                        font.pixelSize: 14
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: functioncontroller.removeHomepageFunction(String(parent.parent.tileEntry.funcid))
                    }
                }
            }
        }
    }
    Rectangle {
        id: split
        anchors { left: parent.left; right: parent.right; top: common.bottom }
        height: 1
        color: "#e3f3fb"
    }
    ListView {
        id: categoryList
        objectName: "appCategories"
        anchors { left: parent.left; top: split.bottom; bottom: parent.bottom }
        width: 140
        clip: true
        model: manager.categories
        delegate: Rectangle {
            objectName: "appCategory_" + modelData.funtypename
            width: categoryList.width
            height: 40
            color: modelData.funtypecode === manager.category ? "#dbe8f7" : "white"
            Text {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                width: parent.width - 20
                text: String(modelData.funtypename)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                onClicked: manager.choose(modelData.funtypecode)
            }
        }
    }
    Rectangle {
        id: categorySplit
        anchors { left: categoryList.right; top: split.bottom; bottom: parent.bottom }
        width: 1
        color: "#e3f3fb"
    }
    Flickable {
        anchors { left: categorySplit.right; right: parent.right; top: split.bottom; bottom: parent.bottom; margins: 12 }
        contentHeight: categoryTiles.height
        clip: true
        ScrollBar.vertical: ScrollBar {}
        AppGrid {
            id: categoryTiles
            objectName: "appManagerEntries"
            width: parent.width
            tilePrefix: "appEntry_"
            draggable: false
            model: manager.entries
            decoration: Component {
                Button {
                    readonly property var entry: parent && parent.tileEntry ? parent.tileEntry : ({})
                    readonly property bool added: entry.ishomepage === 1 || manager.isOnHomePage(entry)
                    objectName: "appAdd_" + (entry.caption || "")
                    width: 40
                    height: 22
                    padding: 0
                    font.pixelSize: 11
                    text: added ? "已添加" : "添加"
                    onClicked: manager.addToHomePage(String(entry.funcid))
                }
            }
        }
    }
    Alert { id: alert }

    Component.onCompleted: reload()
}
