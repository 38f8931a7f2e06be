import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Window 2.15
import "../components"
import "../components/styles"
import "../delegate/fileshare"
import "../components/placement.js" as Placement

// The cloud disk: the share spaces on the left (my cloud disk, the organisation's share, the
// department's, the circles', a search result), the files and folders of the folder shown on the
// right. Files and folders go up by the buttons, the menu or a drop (a folder's own folders are made
// under a busy mask, then its files queue), come down to a chosen folder or the default one, open
// with a double click; folders are made, entered and left; names change and entries go
// where the share's permissions allow. The transfer list "传输列表" shows what moves. The door
// (CloudDiskDoor) makes it, brings it back with openSpace(), and destroys it on closed().
FramelessWindow {
    id: disk

    property string ownEkid: ""
    // The space shown: its room id and share type (6 while a search result is shown).
    property string roomId: ""
    property int shareType: 5
    property string spaceName: ""
    // The folders entered, outermost first: [{"shareid", "name"}].
    property var trail: []
    readonly property string folderId: trail.length > 0 ? trail[trail.length - 1].shareid : ""
    // The space a search looks in, its name, and the text.
    property string searchRoom: ""
    property int searchType: 5
    property string searchSpaceName: ""
    property string searchText: ""
    // Ticked rows: "file:<id>" and "folder:<id>".
    property var ticked: ({})
    property int rows: 0
    property int renamingRow: -1
    // A name is being typed (a new folder or a new name): the service's refreshes wait for it.
    property bool editingName: false
    property bool refreshWanted: false
    property int transferCount: 0
    property var transferView: null
    property bool started: false
    readonly property string pathText: shareType === 6 ? qsTr("搜索结果：") + searchText
        : folderId === "" ? spaceName : spaceName + "/" + uitls.shownPath(filesharecontroller.getCurPathNameByPathId(folderId))

    signal closed()

    objectName: "myCloudDisk"
    // Named after the space shown (or searched in).
    title: (shareType === 6 ? searchSpaceName : spaceName) || qsTr("我的云盘")
    width: 900
    height: 600
    minimumWidth: 760
    minimumHeight: 460
    btnSetting: false
    onBtnMinClicked: showMinimized()
    onBtnMaxClicked: visibility === Window.Maximized ? showNormal() : showMaximized()
    onBtnCloseClicked: askClose()

    Resource { id: resource }

    // ---- Spaces and folders ----

    function spaceRoom() { return shareType === 6 ? searchRoom : roomId }
    function spaceType() { return shareType === 6 ? searchType : shareType }

    // The share list of an announcement: the room for department, personal and circle shares.
    function shareList() {
        var type = spaceType()
        return type === 2 || type === 3 || type === 4 ? [{ "user": spaceRoom() }] : []
    }
    function shareUsers() {
        var type = spaceType()
        return type === 2 || type === 3 || type === 4 ? [spaceRoom()] : ""
    }

    function spaceData(row, role) {
        return filesharethememodel.data(filesharethememodel.index(row, 0), role)
    }
    function spaceRowOf(peer, type) {
        for (var row = 0; row < filesharethememodel.rowCount(); ++row) {
            if (String(spaceData(row, 258)) === peer && Number(spaceData(row, 260)) === type)
                return row
        }
        return -1
    }

    // Shown for that room and kind (4 a circle's share, 1 the organisation's, anything else my
    // cloud disk); the first request builds the spaces and asks the service for the lists.
    function openSpace(room, type) {
        if (!started) {
            started = true
            filesharecontroller.initFileShareThemeModel()
            filesharecontroller.getItemList()
            filesharecontroller.downloadOrgFolderList()
            filesharecontroller.downloadFileInfo()
            transferCount = filesharecontroller.getFileCount("", 1) + filesharecontroller.getFileCount("", 2)
        }
        filesharecontroller.delThemeRelatedModel(ownEkid, 6)
        if (type === 4)
            selectSpace(filesharecontroller.addThemeItemModel(room, 4))
        else
            selectSpace(type === 1 ? spaceRowOf(room, 1) : 0)
        show()
        raise()
        requestActivate()
    }

    // A space that is gone falls back to my cloud disk (row 0).
    function selectSpace(row) {
        if (row < 0 || row >= filesharethememodel.rowCount())
            row = 0
        var peer = String(spaceData(row, 258))
        var type = Number(spaceData(row, 260))
        var name = String(spaceData(row, 259))
        if (type === 6)
            return
        filesharecontroller.delThemeRelatedModel(ownEkid, 6)
        roomId = peer
        shareType = type
        spaceName = name
        trail = []
        searchText = ""
        searchField.text = ""
        spaceList.currentIndex = spaceRowOf(peer, type)
        reload()
    }

    function reload() {
        ticked = ({})
        renamingRow = -1
        editingName = false
        refreshWanted = false
        if (shareType === 6)
            filesharecontroller.setSelectedModel(searchRoom, searchType, searchText)
        else
            filesharecontroller.setCurrentShareModel(roomId, shareType, folderId)
        rows = filesharecontroller.getCurFileShareCount()
    }

    // A new listing of the folder shown keeps the ticks of the rows still in it.
    function relist() {
        var kept = ticked
        reload()
        var next = ({})
        for (var row = 0; row < rows; ++row) {
            var key = tickKey(rowData(row))
            if (kept[key])
                next[key] = true
        }
        ticked = next
    }

    function enterFolder(shareid, name) {
        var next = trail.slice()
        next.push({ "shareid": shareid, "name": name })
        trail = next
        ticked = ({})
        renamingRow = -1
        filesharecontroller.openFolder(roomId, shareType, shareid)
        rows = filesharecontroller.getCurFileShareCount()
    }

    function leaveFolder() {
        if (trail.length === 0)
            return
        var next = trail.slice()
        next.pop()
        trail = next
        reload()
    }

    function search(text) {
        var wanted = text.trim()
        if (wanted === "") {
            if (shareType === 6)
                selectSpace(spaceRowOf(searchRoom, searchType))
            return
        }
        if (shareType !== 6) {
            searchRoom = roomId
            searchType = shareType
            searchSpaceName = spaceName
        }
        var row = filesharecontroller.addThemeItemModel(ownEkid, 6)
        shareType = 6
        spaceName = qsTr("搜索结果")
        trail = []
        searchText = wanted
        spaceList.currentIndex = row
        reload()
    }

    // ---- Rows ----

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function rowData(row) {
        return filesharetreemodel.data(filesharetreemodel.index(row, 0), 257)
    }
    function rowOfId(nodetype, id) {
        for (var row = 0; row < rows; ++row) {
            var data = rowData(row)
            if (data.nodetype === nodetype && String(data.id) === String(id))
                return row
        }
        return -1
    }
    function tickKey(data) { return data.nodetype + ":" + data.id }
    function toggle(row) {
        var data = rowData(row)
        var next = Object.assign({}, ticked)
        if (next[tickKey(data)])
            delete next[tickKey(data)]
        else
            next[tickKey(data)] = true
        ticked = next
    }
    function tickAll(on) {
        var next = ({})
        for (var row = 0; on && row < rows; ++row) {
            var data = rowData(row)
            if (Number(data.newfolder) !== 1)
                next[tickKey(data)] = true
        }
        ticked = next
    }
    function tickedIds(nodetype) {
        var ids = []
        for (var key in ticked) {
            if (key.indexOf(nodetype + ":") === 0)
                ids.push(Number(key.substring(nodetype.length + 1)))
        }
        return ids
    }

    // ---- Checks ----

    function notify(text) {
        notice.show(text)
    }
    function offline() {
        if (onlinestatcontroller.getOnlineStat() === 0)
            return false
        notify(qsTr("您已处于离线状态，请上线后再次尝试"))
        return true
    }
    function inSearch() {
        if (shareType !== 6)
            return false
        notify(qsTr("请先选择一个空间"))
        return true
    }
    function mayChangeFile(data) {
        if (filesharecontroller.getShareFilePermission(String(data.user), [Number(data.id)], Number(data.sharetype)))
            return true
        notify(qsTr("您没有文件操作权限"))
        return false
    }
    function mayChangeFolder(data) {
        if (filesharecontroller.multiFolderManagerPermission(String(data.user), Number(data.sharetype), [Number(data.id)]))
            return true
        notify(qsTr("您没有文件夹操作权限"))
        return false
    }
    function badName(name) {
        if (name === "") {
            notify(qsTr("名称不能为空"))
            return true
        }
        if (/[\\\/:*?"<>|]/.test(name)) {
            notify(qsTr("名称不能包含下列字符：\\ / : * ? \" < > |"))
            return true
        }
        return false
    }

    // Asks, then runs then(); a second question replaces the first.
    function confirm(text, then) {
        confirmation.detailedText = text
        confirmation.action = then
        confirmation.show()
    }

    // ---- Actions ----

    // The files' chooser, or the folder's with folders true.
    function askUpload(folders) {
        if (inSearch() || offline())
            return
        var dialog = folders ? folderChooser : chooser
        if (filesharecontroller.getNewFolderCount() > 0) {
            confirm(qsTr("新建的文件夹还没有命名，是否放弃新建？"), function() {
                disk.editingName = false
                filesharecontroller.cancelCreateFolder()
                dialog.choose()
            })
            return
        }
        dialog.choose()
    }

    function upload(urls) {
        if (urls.length === 0 || inSearch() || offline())
            return
        filesharecontroller.sendFiles(ownEkid, urls, shareType, 0, shareUsers(), folderId)
        openTransfers(0)
    }

    function newFolder() {
        if (inSearch())
            return
        if (filesharecontroller.getNewFolderCount() > 0) {
            notify(qsTr("请先为新建的文件夹命名"))
            return
        }
        filesharecontroller.newFolder(roomId, shareType, folderId)
        editingName = true
        rows = filesharecontroller.getCurFileShareCount()
        list.positionViewAtEnd()
    }

    function askRename(nodetype, id) {
        var row = rowOfId(nodetype, id)
        if (row < 0)
            return
        var data = rowData(row)
        if (nodetype === "file" ? mayChangeFile(data) : mayChangeFolder(data)) {
            renamingRow = row
            editingName = true
        }
    }

    // The name editor is closed: a refresh held back meanwhile comes now.
    function endEditing() {
        renamingRow = -1
        editingName = false
        if (refreshWanted)
            reload()
    }

    function nameEntered(row, text) {
        var data = rowData(row)
        var name = text.trim()
        if (badName(name))
            return
        if (data.nodetype === "file") {
            if (name !== data.filename
                && filesharecontroller.existFileName(String(data.user), Number(data.sharetype), name, textOf(data.parentid))) {
                notify(qsTr("该文件名已存在"))
                return
            }
            endEditing()
            if (name === data.filename)
                return
            filesharecontroller.uploadFileInfo(String(data.shareekid), String(data.md5), Number(data.filesize), name,
                String(data.createdate), Number(data.sharetype), shareList(), 1, textOf(data.parentid))
            return
        }
        var pending = Number(data.newfolder) === 1
        if (!pending && name === data.foldername) {
            endEditing()
            return
        }
        if (filesharecontroller.existFolder(spaceRoom(), spaceType(), name, textOf(data.parentid))) {
            notify(qsTr("该文件夹已存在"))
            return
        }
        mask.infotext = pending ? qsTr("正在创建文件夹") : qsTr("正在重命名")
        mask.visible = true
        editingName = false
        refreshWanted = false
        if (pending)
            filesharecontroller.uploadOrgFolderInfo(spaceRoom(), spaceType(), 0, name, "", folderId)
        else
            filesharecontroller.uploadOrgFolderInfo(spaceRoom(), spaceType(), 1, name, String(data.shareid),
                textOf(data.parentid))
    }

    function nameCancelled(row) {
        if (Number(rowData(row).newfolder) !== 1) {
            endEditing()
            return
        }
        editingName = false
        filesharecontroller.cancelCreateFolder()
    }

    function deleteFile(id) {
        var row = rowOfId("file", id)
        if (row < 0)
            return
        var data = rowData(row)
        if (!mayChangeFile(data))
            return
        filesharecontroller.uploadFileInfo(String(data.shareekid), String(data.md5), Number(data.filesize),
            String(data.filename), String(data.createdate), Number(data.sharetype), shareList(), 2, textOf(data.parentid))
    }

    function deleteFolder(id) {
        var row = rowOfId("folder", id)
        if (row < 0)
            return
        var data = rowData(row)
        if (filesharecontroller.getFileCountBySharePath(String(data.user), Number(data.sharetype), String(data.shareid)) > 0) {
            notify(qsTr("请先将文件夹下的文件或者文件夹删除"))
            return
        }
        if (!mayChangeFolder(data))
            return
        filesharecontroller.uploadOrgFolderInfo(spaceRoom(), spaceType(), 2, String(data.foldername),
            String(data.shareid), textOf(data.parentid))
    }

    function deleteTicked() {
        var files = tickedIds("file")
        var folders = tickedIds("folder")
        if (files.length + folders.length === 0) {
            notify(qsTr("请先选择文件或文件夹"))
            return
        }
        if (filesharecontroller.multiFolderContainCount(spaceRoom(), spaceType(), folders) > 0) {
            notify(qsTr("请先将文件夹下的文件或者文件夹删除"))
            return
        }
        if (!filesharecontroller.multiFolderManagerPermission(spaceRoom(), spaceType(), folders)) {
            notify(qsTr("您没有文件夹操作权限"))
            return
        }
        if (!filesharecontroller.getShareFilePermission(spaceRoom(), files, spaceType())) {
            notify(qsTr("您没有文件操作权限"))
            return
        }
        confirm(qsTr("确定要删除选中的文件和文件夹吗？"), function() {
            filesharecontroller.uploadFileInfos(spaceRoom(), files, spaceType(), 2)
            filesharecontroller.uploadOrgFolderInfos(spaceRoom(), folders, spaceType(), 2)
        })
    }

    // A local path as a file URL, each part escaped so that "#" or "?" stay in the name.
    function localUrl(path) {
        return "file://" + path.split("/").map(encodeURIComponent).join("/")
    }

    function downloadRow(row) {
        if (offline())
            return
        var data = rowData(row)
        var chosen = core.chooseDir(String(data.filename), String(data.suffix),
            settings.getValue("downloadpath", "filetranspath", ""))
        if (chosen === "")
            return
        filesharecontroller.downloadFile(ownEkid, row, localUrl(chosen), spaceType(), 0)
        openTransfers(1)
    }

    // Ticked files, and ticked folders with their trees.
    function downloadTicked() {
        var files = tickedIds("file")
        var folders = tickedIds("folder")
        if (files.length === 0 && folders.length === 0) {
            notify(qsTr("请先选择要下载的文件"))
            return
        }
        if (offline())
            return
        filesharecontroller.downloadFiles(ownEkid, files, spaceType())
        var queued = filesharecontroller.downloadFolders(spaceRoom(), folders, spaceType())
        if (files.length === 0 && queued === 0) {
            notify(qsTr("所选文件夹中没有文件"))
            return
        }
        openTransfers(1)
    }

    function openRow(row) {
        var data = rowData(row)
        if (data.nodetype !== "file") {
            if (data.shareid)
                enterFolder(String(data.shareid), String(data.foldername))
            return
        }
        if (Number(data.filesize) >= 10485760) {
            notify(qsTr("文件大小超过10M，建议先下载再打开"))
            return
        }
        if (offline())
            return
        filesharecontroller.downloadFile(ownEkid, row, "", spaceType(), 1)
        openTransfers(1)
    }

    function rowMenu(row) {
        var data = rowData(row)
        if (data.id === undefined)
            return
        if (data.nodetype === "file")
            core.onCloudFileMenu(String(data.id))
        else
            core.onCloudDirMenu(String(data.id))
    }

    // ---- The transfer list and closing ----

    function transferWindow() {
        if (!transferView) {
            var component = Qt.createComponent("FileTransShareView.qml")
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return null
            }
            transferView = component.createObject(disk, {
                "msgModel": filesharecontroller.getFTShareMsgModel(),
                "uploadModel": filesharecontroller.getFileModel("", 1),
                "downloadModel": filesharecontroller.getFileModel("", 2)
            })
        }
        return transferView
    }

    // A hidden list comes up below the tool bar, its right edge under that of "传输列表": the
    // button and the tools stay in sight.
    function openTransfers(tab) {
        var view = transferWindow()
        if (!view)
            return
        if (!view.visible) {
            var at = transfers.mapToGlobal(transfers.width - view.width, transfers.height + 6)
            Placement.showAt(view, at, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight)
        }
        view.showTab(tab)
    }

    // "传输列表" opens the list on its records, or closes it.
    function toggleTransfers() {
        if (transferView && transferView.visible)
            transferView.hide()
        else
            openTransfers(2)
    }

    function askClose() {
        if (filesharecontroller.getFileCount("", 1) + filesharecontroller.getFileCount("", 2) > 0
            || filesharecontroller.folderUploadRunning()) {
            confirm(qsTr("您有文件正在传输，关闭窗口将取消传输，是否关闭？"), function() {
                filesharecontroller.cancelFiles("")
                finish()
            })
            return
        }
        finish()
    }

    // Gives the spaces, the listing and the records back, then asks the door to destroy it.
    function finish() {
        hide()
        if (transferView) {
            transferView.hide()
            transferView.msgModel = null
            transferView.uploadModel = null
            transferView.downloadModel = null
            transferView.destroy()
            transferView = null
        }
        filesharecontroller.delAllThemeModel()
        filesharecontroller.delFileShareTreeModel()
        filesharecontroller.delFTShareMsgModel()
        closed()
    }

    // ---- Layout ----

    Rectangle {
        id: spaces
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 200
        color: resource.ruleLightColor

        ListView {
            id: spaceList
            objectName: "shareSpaceList"
            anchors.fill: parent
            anchors.topMargin: 8
            clip: true
            model: filesharethememodel
            ScrollBar.vertical: MyScrollViewStyle {}
            delegate: Rectangle {
                id: space
                objectName: "shareSpace_" + model.sharetype + "_" + model.peerid
                width: ListView.view.width
                height: 52
                color: ListView.isCurrentItem ? "white" : spaceArea.containsMouse ? resource.hoverColor : "transparent"
                readonly property string mark: model.sharetype === 5 ? "云" : model.sharetype === 1 ? "企"
                    : model.sharetype === 2 ? "部" : model.sharetype === 4 ? "群" : "搜"

                Rectangle {
                    id: badge
                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    width: 30
                    height: 30
                    radius: 15
                    color: model.sharetype === 5 ? "#54b3e1" : model.sharetype === 1 ? "#f0a030"
                        : model.sharetype === 2 ? "#6cbf5a" : model.sharetype === 4 ? "#9b7ad8" : "#999999"
                    Text {
                        anchors.centerIn: parent
                        text: space.mark
                        color: "white"
                        font.pixelSize: 14
                    }
                }
                Text {
                    id: spaceTitle
                    objectName: "shareSpaceName"
                    anchors { left: badge.right; leftMargin: 8; right: parent.right; rightMargin: 8; top: parent.top; topMargin: 9 }
                    text: model.sharename
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: resource.textColor
                }
                Text {
                    anchors { left: spaceTitle.left; right: spaceTitle.right; top: spaceTitle.bottom; topMargin: 3 }
                    visible: text !== ""
                    text: model.allsize !== "" ? model.usedsize + " / " + model.allsize
                        : model.sharetype === 6 ? "" : model.sharecount + qsTr(" 个文件")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: "#888888"
                }
                MouseArea {
                    id: spaceArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: disk.selectSpace(index)
                }
            }
        }
    }

    Item {
        id: pane
        anchors { left: spaces.right; right: parent.right; top: parent.top; bottom: parent.bottom }

        Row {
            id: pathRow
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
            height: 30
            spacing: 8
            Button {
                id: back
                objectName: "cloudBack"
                height: 28
                enabled: disk.trail.length > 0
                text: qsTr("返回上一级")
                background: MyButtonStyle { control: back }
                contentItem: MyButtonText { control: back }
                onClicked: disk.leaveFolder()
            }
            Text {
                objectName: "cloudPath"
                width: pathRow.width - back.width - searchField.width - 2 * pathRow.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: disk.pathText
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                font.pixelSize: 13
                color: resource.textColor
            }
            TextField {
                id: searchField
                objectName: "cloudSearch"
                width: 200
                height: 28
                placeholderText: qsTr("搜索文件")
                selectByMouse: true
                font.pixelSize: 12
                background: MyTextFieldStyle { control: searchField }
                onAccepted: disk.search(text)
                onTextChanged: if (text === "" && disk.shareType === 6) disk.search("")
            }
        }

        Row {
            id: tools
            anchors { left: parent.left; top: pathRow.bottom; margins: 8 }
            height: 30
            spacing: 6
            Repeater {
                model: [
                    { name: "cloudUpload", text: qsTr("上传") },
                    { name: "cloudUploadFolder", text: qsTr("上传文件夹") },
                    { name: "cloudNewFolder", text: qsTr("新建文件夹") },
                    { name: "cloudDownload", text: qsTr("下载") },
                    { name: "cloudDelete", text: qsTr("删除") },
                    { name: "cloudRefresh", text: qsTr("刷新") }
                ]
                Button {
                    id: tool
                    objectName: modelData.name
                    height: 28
                    // Nothing goes into a search result.
                    enabled: disk.shareType !== 6
                        || ["cloudUpload", "cloudUploadFolder", "cloudNewFolder"].indexOf(modelData.name) < 0
                    text: modelData.text
                    background: MyButtonStyle { control: tool }
                    contentItem: MyButtonText { control: tool }
                    onClicked: {
                        switch (modelData.name) {
                        case "cloudUpload": disk.askUpload(false); break
                        case "cloudUploadFolder": disk.askUpload(true); break
                        case "cloudNewFolder": disk.newFolder(); break
                        case "cloudDownload": disk.downloadTicked(); break
                        case "cloudDelete": disk.deleteTicked(); break
                        default: filesharecontroller.refreshAllmodel()
                        }
                    }
                }
            }
        }
        Button {
            id: transfers
            objectName: "cloudTransfers"
            anchors { right: parent.right; rightMargin: 14; verticalCenter: tools.verticalCenter }
            height: 28
            text: qsTr("传输列表")
            background: MyButtonStyle { control: transfers }
            contentItem: MyButtonText { control: transfers }
            onClicked: disk.toggleTransfers()
            Rectangle {
                objectName: "cloudTransferBadge"
                visible: disk.transferCount > 0
                anchors { right: parent.right; top: parent.top; rightMargin: -8; topMargin: -8 }
                width: Math.max(18, countText.implicitWidth + 8)
                height: 18
                radius: 9
                color: "#f56c6c"
                Text {
                    id: countText
                    objectName: "cloudTransferCount"
                    anchors.centerIn: parent
                    text: disk.transferCount > 99 ? "..." : String(disk.transferCount)
                    color: "white"
                    font.pixelSize: 11
                }
            }
        }

        Rectangle {
            id: header
            anchors { left: parent.left; right: parent.right; top: tools.bottom; topMargin: 8 }
            height: 30
            color: "#f5f5f5"
            CheckBox {
                id: tickAllBox
                objectName: "cloudTickAll"
                anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                checkable: false
                // Ticked when every row that can be ticked is; a new folder not named yet cannot.
                checked: {
                    var tickable = disk.rows - filesharecontroller.getNewFolderCount()
                    return tickable > 0 && Object.keys(disk.ticked).length === tickable
                }
                onClicked: disk.tickAll(!checked)
            }
            Text {
                anchors { left: parent.left; leftMargin: 70; verticalCenter: parent.verticalCenter }
                text: qsTr("名称")
                font.pixelSize: 12
                color: "#666666"
            }
            Text {
                anchors { right: dateHead.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 80
                text: qsTr("大小")
                font.pixelSize: 12
                color: "#666666"
            }
            Text {
                id: dateHead
                anchors { right: ownerHead.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 130
                text: qsTr("修改日期")
                font.pixelSize: 12
                color: "#666666"
            }
            Text {
                id: ownerHead
                anchors { right: parent.right; rightMargin: 8 + 48 + 8; verticalCenter: parent.verticalCenter }
                width: 110
                text: qsTr("分享者")
                font.pixelSize: 12
                color: "#666666"
            }
        }

        ListView {
            id: list
            objectName: "cloudList"
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
            clip: true
            model: filesharetreemodel
            ScrollBar.vertical: MyScrollViewStyle {}
            delegate: CloudDiskDirDelegate {
                width: ListView.view.width
                entry: model.modelData
                rowIndex: index
                checked: disk.ticked[model.nodetype + ":" + model.id] === true
                renaming: disk.renamingRow === index
                onToggled: disk.toggle(index)
                onOpened: disk.openRow(index)
                onMenuAsked: disk.rowMenu(index)
                onDownloadAsked: disk.downloadRow(index)
                onNameEntered: disk.nameEntered(index, text)
                onNameCancelled: disk.nameCancelled(index)
            }
        }
        // Right-clicking the free area below the rows offers upload and a new folder.
        MouseArea {
            objectName: "cloudFreeArea"
            anchors { left: list.left; right: list.right; bottom: list.bottom }
            height: Math.max(0, list.height - list.contentHeight)
            acceptedButtons: Qt.RightButton
            onClicked: if (disk.shareType !== 6) core.onMyCloudMenu()
        }

        Text {
            objectName: "cloudEmpty"
            anchors.centerIn: list
            visible: disk.rows === 0
            text: disk.shareType === 6 ? qsTr("没有找到相关文件") : qsTr("这个文件夹是空的，可以把文件拖到这里上传")
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: "#999999"
        }

        DropArea {
            objectName: "cloudDrop"
            anchors.fill: list
            // Nothing is dropped under the busy mask.
            enabled: !mask.visible
            onEntered: drag.accept(Qt.CopyAction)
            onDropped: {
                if (drop.hasUrls)
                    disk.upload(drop.urls)
                drop.accept(Qt.CopyAction)
            }
        }
    }

    UploadDialog {
        id: chooser
        onAccepted: disk.upload(fileUrls)
    }
    UploadDialog {
        id: folderChooser
        folders: true
        onAccepted: disk.upload([fileUrl])
    }

    CustomMessageDialog {
        id: confirmation
        objectName: "cloudConfirm"
        property var action: null
        onAccepted: {
            hide()
            if (action)
                action()
        }
    }

    MaskLayerView {
        id: mask
        objectName: "cloudMask"
        alert: notice
        onTimedOut: {
            filesharecontroller.cancelFolderUploads()
            disk.reload()
        }
    }

    Alert {
        id: notice
        objectName: "cloudNotice"
        timerInterval: 2000
    }

    Connections {
        target: filesharecontroller
        // unpaired: a list refresh: the view reads its models again.
        function onReFreshCurrentModel() {
            // The spaces' figures follow the change.
            filesharecontroller.getItemList()
            if (disk.editingName)
                disk.refreshWanted = true
            else
                disk.relist()
        }
        // unpaired: a list refresh: the view reads its models again.
        function onFileShareImageChanged() { disk.rows = filesharecontroller.getCurFileShareCount() }
        // Another space went: the one shown stays where the user is; a gone one falls back to my
        // cloud disk.
        // unpaired: a list refresh: the view reads its models again.
        function onChangeFileShareType() {
            var shown = disk.spaceRowOf(disk.roomId, disk.shareType)
            if (shown >= 0 && disk.shareType !== 6)
                spaceList.currentIndex = shown
            else
                disk.selectSpace(0)
        }
        // unpaired: a list refresh: the view reads its models again.
        function onFileTransCountChanged(count) { disk.transferCount = count }
        // Every folder made starts the mask's time-out again.
        // unpaired: progress and refusals of the transfers of the one cloud-disk window.
        function onFolderUploadChanged(folderName, made, total) {
            mask.infotext = qsTr("正在上传文件夹“%1”").arg(folderName)
            mask.ticks = 0
            mask.visible = true
        }
        // unpaired: progress and refusals of the transfers of the one cloud-disk window.
        function onFolderUploadEnded(folderName, succeeded) {
            if (!succeeded)
                disk.notify(qsTr("文件夹“%1”上传失败").arg(folderName))
            else if (filesharecontroller.getFileCount("", 1) > 0)
                disk.openTransfers(0)
            if (!filesharecontroller.folderUploadRunning())
                mask.visible = false
        }
        // unpaired: progress and refusals of the transfers of the one cloud-disk window.
        function onUnUploadFileInfo(upfilename, existfilename) {
            disk.notify(qsTr("文件   %1   和文件    %2   相同，重复上传文件").arg(upfilename).arg(existfilename))
        }
        // unpaired: progress and refusals of the transfers of the one cloud-disk window.
        function onFileChangeRefused(text) { disk.notify(text) }
        // unpaired: the one cloud-disk window makes, renames and deletes folders, one at a time under its mask; a folder upload's answers are its own.
        function onRecvUploadOrgFolderInfoResult(args) {
            // A folder upload's answers are its own.
            if (filesharecontroller.folderUploadRunning())
                return
            mask.visible = false
            if (args.result !== 0) {
                disk.notify(qsTr("操作失败：") + filesharecontroller.refusalReason(args.result))
                disk.reload()
            }
        }
    }

    // The entries of the program's cloud-disk menus.
    Connections {
        target: core
        // unpaired: a menu choice of the one cloud-disk window, naming its row.
        function onUploadFileClicked() { disk.askUpload(false) }
        // unpaired: a menu choice of the one cloud-disk window, naming its row.
        function onCreateDirClicked() { disk.newFolder() }
        // unpaired: a menu choice of the one cloud-disk window, naming its row.
        function onRenameFileClicked(fileID) { disk.askRename("file", fileID) }
        // unpaired: a menu choice of the one cloud-disk window, naming its row.
        function onDelFileClicked(fileID) { disk.deleteFile(fileID) }
        // unpaired: a menu choice of the one cloud-disk window, naming its row.
        function onOpenDirClicked(dirID) {
            var row = disk.rowOfId("folder", dirID)
            if (row >= 0)
                disk.openRow(row)
        }
        // unpaired: a menu choice of the one cloud-disk window, naming its row.
        function onRenameDirClicked(dirID) { disk.askRename("folder", dirID) }
        // unpaired: a menu choice of the one cloud-disk window, naming its row.
        function onDelDirClicked(dirID) { disk.deleteFolder(dirID) }
    }
}
