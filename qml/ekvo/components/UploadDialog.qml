import QtQuick 2.15
import CustomControls 1.0

// Chooses files, pictures or one folder to send, starting in the folder of the last upload (the
// home folder while none is stored).
FileChooser {
    property bool pictures: false
    property bool folders: false

    title: folders ? "选择文件夹" : pictures ? "选择图片" : "选择文件"
    selectMultiple: !folders
    selectFolder: folders
    selectExisting: true
    nameFilters: pictures ? ["图片 (*.png *.jpg *.jpeg *.bmp *.gif)"] : ["所有文件 (*)"]

    function choose() {
        folder = settings.uploadFolder()
        open()
    }
}
