import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "delegate"
import "views"

// The plan window: the own open plans, the own finished ones and the colleagues' plans in three
// tabs on the left, the chosen plan on the right (or the default page while a tab is empty).
FramelessWindow {
    id: planView

    property string caption: "项目计划"
    property var newPlanWindow: null
    readonly property var lists: [openPage.view, finishedPage.view, otherPage.view]
    readonly property var emptyTexts: ["你还没有" + caption + "，快去创建吧！", "你还没有完成的项目计划！",
                                       "你还没有收到同事的项目计划！"]

    objectName: "planView"
    title: caption
    width: 860
    height: 600
    minimumWidth: 430
    minimumHeight: 200
    btnSetting: false
    btnMax: false
    showtitlepic: true
    titlepicpath: "qrc:///qml/ekvo/images/taskbar/plan.png"

    onBtnMinClicked: planView.showMinimized()
    onBtnCloseClicked: planView.destroy()

    function showFirst() {
        var tab = leftBar.current
        var plan = plancontroller.getLastPlan(tab)
        if (plan.planid === undefined) {
            pane.visible = false
            defaultPage.warnstr = emptyTexts[tab]
            defaultPage.visible = true
            return
        }
        defaultPage.visible = false
        pane.visible = true
        pane.showPlan(plan, tab)
        lists[tab].currentIndex = 0
    }

    function showRow(tab, index, planid) {
        lists[tab].currentIndex = index
        defaultPage.visible = false
        pane.visible = true
        pane.showPlan(plancontroller.getOnePlan(tab, planid), tab)
    }

    function openNewPlan() {
        if (!newPlanWindow) {
            // It lives on its own: closing the plans leaves what is being written. It destroys
            // itself when closed, which empties the property.
            newPlanWindow = root.createOnItsOwn("NewPlanView.qml", { "resultAlert": planAlert })
            if (!newPlanWindow)
                return
        }
        newPlanWindow.show()
        newPlanWindow.raise()
        newPlanWindow.requestActivate()
    }

    Connections {
        target: plancontroller
        // unpaired: a list refresh: the view reads its models again.
        function onRefreshOwnPlans() { planView.showFirst() }
    }

    DiaryLeftBar {
        id: leftBar
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 300
        onCurrentChanged: planView.showFirst()

        PlanListPage { id: openPage; title: "项目计划"; list: planmodel; tab: 0 }
        PlanListPage { id: finishedPage; title: "完成计划"; list: finishedmodel; tab: 1 }
        PlanListPage { id: otherPage; title: "同事计划"; list: otherplanmodel; tab: 2 }
    }
    component PlanListPage: Item {
        property string title
        property var list
        property int tab
        property alias view: listView
        ListView {
            id: listView
            objectName: "planList" + parent.tab
            anchors.fill: parent
            clip: true
            model: parent.list
            ScrollBar.vertical: ScrollBar {}
            delegate: PlanDelegate { onClicked: planView.showRow(listView.parent.tab, index, model.planid) }
        }
    }

    Item {
        id: right
        anchors { left: leftBar.right; right: parent.right; top: parent.top; bottom: parent.bottom; leftMargin: 1 }
        MyPlanView {
            id: pane
            anchors.fill: parent
            visible: false
            alert: planAlert
            mask: planMask
            onNewClicked: planView.openNewPlan()
        }
        AppDefaultPage {
            id: defaultPage
            objectName: "planDefaultPage"
            anchors.fill: parent
            visible: false
            showdefaultpage: visible
            btntext: "新建" + planView.caption
            onNewClicked: planView.openNewPlan()
        }
    }
    MaskLayerView {
        id: planMask
        alert: planAlert
    }
    Alert { id: planAlert }

    Component.onCompleted: plancontroller.refershModel()
}
