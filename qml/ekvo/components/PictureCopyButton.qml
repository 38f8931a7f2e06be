import QtQuick 2.15
import QtQuick.Controls 2.15
import CustomControls 1.0

// "复制" of a picture viewer: the picture shown goes onto the clipboard; failed() tells why not.
Button {
    id: copy

    // The file URL of the picture shown.
    property string picture: ""

    signal failed(string text)

    objectName: "viewerCopy"
    visible: picture !== ""
    text: "复制"
    onClicked: {
        if (!clipboard.setImage(picture))
            copy.failed("图片复制失败！")
    }

    Clipboard { id: clipboard }
}
