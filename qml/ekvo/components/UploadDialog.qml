import QtQuick 2.15
import QtQuick.Dialogs 1.3

// Chooses files, pictures or one folder to send, starting in the folder of the last upload.
FileDialog {
    property bool pictures: false
    property bool folders: false

    title: folders ? "选择文件夹" : pictures ? "选择图片" : "选择文件"
    selectMultiple: !folders
    selectFolder: folders
    selectExisting: true
    nameFilters: pictures ? ["图片 (*.png *.jpg *.jpeg *.bmp *.gif)"] : ["所有文件 (*)"]

    // The dialog takes a folder only once it is open: one set before its first opening is lost.
    function choose() {
        open()
        folder = settings.getValue("uploadpath", "filetranspath", shortcuts.home)
    }
}
