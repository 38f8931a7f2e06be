import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "components"
import "delegate"

// The notification window: the sent and received lists on the left, the chosen notification on
// the right with its sign state; for a sent one who has and has not signed it, for a received
// one the sign button. Made once by the root, destroyed by its close button.
FramelessWindow {
    id: view

    property int curindex: leftBar.current
    property int shownId: 0
    property var shownMsgid: 0
    property var shownMsgtype: 0
    property var shownState: 0
    property bool send: true
    property string shownCaption: ""
    property string shownContent: ""
    property string shownTime: ""
    property string senderName: ""
    property string signedList: ""
    property string unsignedList: ""
    property bool signVisible: false
    property var newnotificationview: null

    objectName: "notificationView"
    title: functioncontroller.getFunctionName(5)
    width: 860
    height: 600
    minimumWidth: 430
    minimumHeight: 200
    btnSetting: false
    btnMax: false

    onBtnMinClicked: view.showMinimized()
    onBtnCloseClicked: view.destroy()
    onCurindexChanged: curindex === 0 ? showSentPage() : showReceivedPage()

    function showNotification(info) {
        if (info.id === undefined) {
            clearPane()
            return
        }
        shownId = Number(info.id)
        shownMsgid = info.msgid
        shownMsgtype = info.msgtype
        shownState = info.msgstate
        send = !!info.send
        shownCaption = String(info.noticaption)
        shownContent = String(info.noticontent)
        shownTime = String(info.datetime)
        senderName = String(info.sender)
        signVisible = !info.send && Number(info.msgstate) !== 2
    }

    function clearPane() {
        shownId = 0
        shownMsgid = 0
        shownMsgtype = 0
        shownCaption = ""
        shownContent = ""
        shownTime = ""
        senderName = ""
        signVisible = false
    }

    // Who has signed the sent notification shown, asked again while it shows: a recipient's
    // signing is not told to the sender.
    function askDetails(info, orgid) {
        notificationcontroller.followSignDetails({ "orgid": orgid, "msgtype": info.msgtype, "msgid": info.msgid,
                                                   "userlist": info.userlist })
    }

    function showSentPage() {
        send = true
        notificationcontroller.refreshModel(root.loginorgid, 1)
        sendList.currentIndex = 0
        var info = notificationcontroller.getLastNotificationInfo(1)
        askDetails(info, info.orgid)
        showNotification(info)
    }

    function showReceivedPage() {
        notificationcontroller.stopFollowingSignDetails()
        notificationcontroller.getNotifications()
        send = false
        notificationcontroller.refreshModel(root.loginorgid, 0)
        recvList.currentIndex = 0
        showNotification(notificationcontroller.getLastNotificationInfo(0))
    }

    function selectPage(page) {
        leftBar.current = page
    }

    function showDefault() {
        if (leftBar.current !== 0)
            leftBar.current = 0
        else
            showSentPage()
    }

    function openNewNotification() {
        if (!newnotificationview) {
            // It lives on its own: closing this window leaves what is being written.
            newnotificationview = root.createOnItsOwn("NewNotification.qml")
            if (!newnotificationview)
                return
        }
        newnotificationview.show()
        newnotificationview.raise()
        newnotificationview.requestActivate()
    }

    function sign() {
        if (notificationcontroller.getSignStatus(shownId)) {
            alert.show("已签阅")
            return
        }
        signs.ask(shownMsgid, shownId)
        notificationcontroller.signNotification({ "orgid": root.loginorgid, "msgid": shownMsgid,
                                                  "msgtype": shownMsgtype, "extra": "" })
    }

    // unpaired: the send window pairs the answer with its own notification; a refusal it shows is
    // not told here again, and any new one shows here.
    function onSendMsgResult(answer) {
        if (Number(answer.result) === 0) {
            alert.show("新建通知成功")
            showDefault()
            return
        }
        if (!newnotificationview)
            alert.show("新建通知失败")
    }

    // unpaired: the details name their notification, and only the shown one's are listed.
    function onRecvDetails(answer) {
        var signedNames = "已签阅:"
        var unsignedNames = "未签阅:"
        if (String(answer.msgid) === String(shownMsgid)) {
            var details = answer.signDetails || []
            for (var i = 0; i < details.length; ++i) {
                if (Number(details[i].status) === 2)
                    signedNames += " " + details[i].name
                else
                    unsignedNames += " " + details[i].name
            }
        }
        signedList = signedNames
        unsignedList = unsignedNames
    }

    // The answer names the notification signed, which may no longer be the one shown.
    function onSignResult(answer) {
        var row = signs.take(answer.msgid)
        if (row === undefined || Number(answer.result) !== 0)
            return
        alert.show("签阅成功")
        notificationcontroller.updateStatusById(row)
        if (row === shownId)
            signVisible = false
    }

    // unpaired: a push, or the end of a list refresh.
    function onCurrentRecvMsgChanged() {
        if (leftBar.current !== 1)
            leftBar.current = 1
        notificationcontroller.refreshModel(root.loginorgid, 0)
        recvList.currentIndex = 0
        showNotification(notificationcontroller.getLastNotificationInfo(0))
    }

    PendingAnswers { id: signs }

    DiaryLeftBar {
        id: leftBar
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 280

        Item {
            property string title: "发送通知"
            ListView {
                id: sendList
                objectName: "sendNotificationList"
                anchors.fill: parent
                clip: true
                model: sendnotificationmodel
                ScrollBar.vertical: ScrollBar {}
                delegate: NotificationDelegate {
                    onClicked: {
                        view.showNotification({ "id": model.id, "msgid": model.msgid, "msgtype": model.msgtype,
                                     "msgstate": model.msgstate, "send": true, "noticaption": model.noticaption,
                                     "noticontent": model.noticontent, "datetime": model.datetime,
                                     "sender": model.sender })
                        view.askDetails({ "msgtype": model.msgtype, "msgid": model.msgid,
                                          "userlist": model.userlist }, root.loginorgid)
                    }
                }
            }
        }
        Item {
            property string title: "接收通知"
            ListView {
                id: recvList
                objectName: "recvNotificationList"
                anchors.fill: parent
                clip: true
                model: recvnotificationmodel
                ScrollBar.vertical: ScrollBar {}
                delegate: NotificationDelegate {
                    onClicked: view.showNotification({ "id": model.id, "msgid": model.msgid, "msgtype": model.msgtype,
                                            "msgstate": model.msgstate, "send": false,
                                            "noticaption": model.noticaption, "noticontent": model.noticontent,
                                            "datetime": model.datetime, "sender": model.sender })
                }
            }
        }
    }
    Rectangle {
        id: divider
        anchors { left: leftBar.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: "#e3f3fb"
    }
    Item {
        id: pane
        anchors { left: divider.right; right: parent.right; top: parent.top; bottom: parent.bottom }

        AppDefaultPage {
            id: emptyPage
            anchors.fill: parent
            showdefaultpage: view.shownId === 0
            btntext: "新建通知"
            warnstr: view.curindex === 0 ? "您还没有组织通知，快来发布吧！" : "您还没有接收到组织通知！"
            onNewClicked: view.openNewNotification()
        }
        Flickable {
            id: page
            objectName: "notificationPage"
            visible: view.shownId !== 0
            anchors.fill: parent
            clip: true
            contentHeight: details.height + 40
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: details
                x: 20
                y: 0
                width: page.width - 40
                spacing: 12
                Item {
                    width: parent.width
                    height: 39
                    MyTextLine {
                        objectName: "notificationCaption"
                        anchors { left: parent.left; right: newButton.left; verticalCenter: parent.verticalCenter }
                        horizontalAlignment: TextEdit.AlignHCenter
                        wrapMode: TextEdit.WrapAnywhere
                        text: view.shownCaption
                        font.pixelSize: 18
                        color: "#434341"
                    }
                    Button {
                        id: newButton
                        objectName: "newNotificationButton"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        width: 30
                        height: 30
                        text: "+"
                        ToolTip.visible: hovered
                        ToolTip.text: "新建"
                        onClicked: view.openNewNotification()
                    }
                }
                MyTextLine {
                    objectName: "notificationContent"
                    width: parent.width
                    wrapMode: TextEdit.WrapAnywhere
                    text: view.shownContent
                    font.pixelSize: 16
                }
                MyTextLine {
                    objectName: "notificationSender"
                    width: parent.width
                    wrapMode: TextEdit.WrapAnywhere
                    text: view.shownTime + "  " + view.senderName
                    font.pixelSize: 16
                    color: "#666666"
                }
                SplitLine { width: parent.width }
                MyTextLine {
                    objectName: "notificationSignedList"
                    visible: view.send
                    width: parent.width
                    wrapMode: TextEdit.WrapAnywhere
                    text: view.signedList
                    font.pixelSize: 16
                    color: "#aeb1b6"
                }
                MyTextLine {
                    objectName: "notificationUnsignedList"
                    visible: view.send
                    width: parent.width
                    wrapMode: TextEdit.WrapAnywhere
                    text: view.unsignedList
                    font.pixelSize: 16
                    color: "#aeb1b6"
                }
                Button {
                    objectName: "signButton"
                    visible: view.signVisible
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "签 阅"
                    onClicked: view.sign()
                }
            }
        }
        Alert {
            id: alert
            objectName: "notificationAlert"
        }
    }

    Component.onCompleted: {
        windowcontroller.setNotificationWindow(view)
        notificationcontroller.sendMsgResult.connect(view.onSendMsgResult)
        notificationcontroller.recvDetails.connect(view.onRecvDetails)
        notificationcontroller.signResult.connect(view.onSignResult)
        notificationcontroller.currentRecvMsgChanged.connect(view.onCurrentRecvMsgChanged)
        showDefault()
        notificationcontroller.getNotifications()
    }
    Component.onDestruction: {
        notificationcontroller.stopFollowingSignDetails()
        windowcontroller.destroyNotificationWindow()
        notificationcontroller.sendMsgResult.disconnect(view.onSendMsgResult)
        notificationcontroller.recvDetails.disconnect(view.onRecvDetails)
        notificationcontroller.signResult.disconnect(view.onSignResult)
        notificationcontroller.currentRecvMsgChanged.disconnect(view.onCurrentRecvMsgChanged)
    }
}
