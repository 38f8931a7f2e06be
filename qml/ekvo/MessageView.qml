import QtQuick 2.15
import QtQuick.Controls 2.15

// The conversation tab: every recent conversation, newest first, one delegate per entry type.
// A double click opens the row's view; a right click asks for its context menu, whose delete
// actions land here.
Item {
    id: messageView

    property var listModel: typeof messagelistmodel !== "undefined" ? messagelistmodel : null
    // The logged-in organisation, for the colleagues' pictures.
    property string orgid: ""

    signal openChatView(string ekid, string caption, string uuid)
    signal openCircleChatView(string circleid, string caption)
    signal openCircleAuthView()
    signal openNotificationView(bool send)
    signal openWorkAlertView()
    signal openOrgCrmAlertView()

    readonly property var delegates: [
        "delegate/message/NormalMsgDelegate.qml",
        "delegate/message/CircleMsgDelegate.qml",
        "delegate/message/CircleAuthMsgDelegate.qml",
        "delegate/message/NotificationMsgDelegate.qml",
        "delegate/message/WorkAlertMsgDelegate.qml",
        "delegate/message/OrgCrmUserAlertMsgDelegate.qml",
        "delegate/message/ColleagueRecommendMsgDelegate.qml"
    ]

    function open(type, caption, extra) {
        switch (type) {
        case 0: openChatView(extra.ekid, caption, extra.uuid); break
        case 1: openCircleChatView(extra.circleid, caption); break
        case 2: openCircleAuthView(); break
        case 3: openNotificationView(false); break
        case 4: openWorkAlertView(); break
        case 5: openOrgCrmAlertView(); break
        default: break
        }
    }

    function askMenu(type, extra) {
        if (type === 2 || type === 3 || typeof core === "undefined")
            return
        core.onMessageListViewMenu(type, type === 1 ? extra.circleid : extra.ekid)
    }

    // The context menu's delete actions (Core asks for confirmation first).
    Connections {
        target: typeof core !== "undefined" ? core : null
        ignoreUnknownSignals: true
        // unpaired: a menu choice of the one conversation list, naming its entry.
        function onDelMsgClicked(ekid) {
            if (typeof messagelistcontroller !== "undefined")
                messagelistcontroller.delMsgRecord(ekid)
        }
        // unpaired: a menu choice of the one conversation list, naming its entry.
        function onDelCircleMsgClicked(circleID) {
            if (typeof circlecontroller !== "undefined")
                circlecontroller.delCircleMsg(circleID)
        }
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        clip: true
        model: messageView.listModel
        ScrollBar.vertical: ScrollBar {}

        delegate: Loader {
            objectName: "conversation_" + model.key
            width: ListView.view.width
            height: 55
            source: messageView.delegates[model.type] || ""

            Connections {
                target: item
                function onOpened() { messageView.open(model.type, model.caption, model.extra) }
                function onMenuAsked() { messageView.askMenu(model.type, model.extra) }
            }
        }
    }
}
