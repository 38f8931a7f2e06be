import QtQuick 2.15

// Openers of the chat doors for the root view: colleagues' cards, the chat view asked for by the
// shell (an incoming call, an unread entry). Made once by main.qml, which hands itself in.
Item {
    id: doors

    // The root view: its openChatView, its create() and the logged-in answer.
    property var root: null

    // "名片": opens the colleague's card, or closes it when it is open. Open cards are registered
    // with "cardwindowmanager" by the card itself.
    function toggleCard(ekid, phone) {
        var key = cardwindowmanager.getKey({ "ekid": ekid })
        var open = cardwindowmanager.get(key)
        if (open) {
            open.close()
            return
        }
        var orgid = root.loginorgid
        var card = root.create("CardView.qml", { "ekid": ekid, "orgid": orgid, "ownEkid": root.loginekid,
                                                 "uniqueId": key,
                                                 "emp": orgarchcontroller.getEmpByEkid(Number(orgid), ekid) })
        if (!card)
            return
        card.chatAsked.connect(function(who, name) { root.openChatView(who, name, "") })
        card.closing.connect(function() { card.destroy() })
        cardwindowmanager.setIco(key, card.path)
        root.showWindow(card)
    }

    // Log-out: every card registered goes.
    function closeAll() {
        var keys = cardwindowmanager.getKeys()
        for (var i = 0; i < keys.length; ++i) {
            var card = cardwindowmanager.get(keys[i])
            cardwindowmanager.remove(keys[i], card)
            if (card)
                card.destroy()
        }
    }

    Connections {
        target: orgarchcontroller
        // The widget main window shows cards in its own card page.
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onSignal_openMyCardView(strEkid, strPhone) {
            if (!orgarchcontroller.getIsWidgetType())
                doors.toggleCard(strEkid, strPhone)
        }
    }

    // The shell's request for a chat view in the QML interface: an unread entry, or with its call
    // (expand), incoming or placed.
    Connections {
        target: core
        // unpaired: a view request: it opens what was asked, wherever it was asked from.
        function onOpenChatView(strEkid, strName, expand, incoming, strUuid) {
            if (orgarchcontroller.getIsWidgetType())
                return
            var view = doors.root.openChatView(strEkid, strName, strUuid)
            if (view && expand)
                view.openCall(incoming)
        }
    }
}
