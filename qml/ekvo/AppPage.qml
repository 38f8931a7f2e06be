import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The application page of the main view ("应用"): the home page's applications as tiles, the last
// one "更多应用" (the application manager); a click opens an application, a drag reorders the home
// page (stored on the server, shown once it answers). refresh() asks the server for the home page.
Rectangle {
    id: page

    objectName: "appPage"
    color: "white"

    function refresh() {
        functioncontroller.getHomepageFuncList()
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 8
        contentHeight: tiles.height
        clip: true
        ScrollBar.vertical: ScrollBar {}
        AppGrid {
            id: tiles
            objectName: "homePageTiles"
            width: parent.width
            model: homepagefunclistmodel
            onReordered: functioncontroller.setHomepageFuncList(ids)
        }
    }
}
