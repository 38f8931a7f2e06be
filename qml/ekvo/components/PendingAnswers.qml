import QtQml 2.15

// What a window asked and still waits for, each request under its own identity: the msgid,
// packid, dailylogid, circle id or request number its answer carries back ("" only for an answer
// that carries none), with what the window keeps for that answer. A controller's answer reaches
// every window that listens; each takes only the one it asked for:
//     pending.ask(msgid, { "row": id })            when asking
//     var asked = pending.take(answer.msgid)       in the handler; undefined: not ours
// Keys are compared as text, so a number and its text form are one key. Requests asked twice
// under one key are answered in the order asked, one answer each.
// A request asked under the number a controller gave it is bound end to end: the controller's
// answer carries it as "requestid". When the controller cannot tell which request an answer is
// for, the one it tells so is taken here and notKnown(kept) is raised: the window says
// answerteller.notKnownText. With handOverTexts set (result code as text -> what to say), the
// requests still waiting as the window goes are handed over to the teller, which tells their
// results where the user is.
QtObject {
    id: pending

    property var handOverTexts: null
    // For requests asked under what the controller names them by (not a number): a function of
    // (identity, kept) giving { "key": what the controller reports, "texts": ... } or null.
    property var handOver: null

    signal notKnown(var kept)

    // key -> what was kept for each request asked under it, oldest first
    property var asked: ({})
    readonly property int count: {
        var total = 0
        for (var key in asked)
            total += asked[key].length
        return total
    }
    readonly property bool waiting: count > 0

    function keyOf(identity) {
        return identity === undefined || identity === null ? "" : String(identity)
    }

    // Remembers a request; `kept` (true when left out) comes back with its answer.
    function ask(identity, kept) {
        var key = keyOf(identity)
        var next = copy()
        next[key] = (next[key] || []).concat([kept === undefined ? true : kept])
        asked = next
    }

    // What was kept for the oldest request under the identity the answer names, forgetting it;
    // undefined when this window did not ask it (or gave up on it).
    function take(identity) {
        var key = keyOf(identity)
        if (!asked.hasOwnProperty(key))
            return undefined
        var next = copy()
        var kept = next[key][0]
        next[key] = next[key].slice(1)
        if (next[key].length === 0)
            delete next[key]
        asked = next
        return kept
    }

    // The oldest request of the first key still waiting, taken as take() does; for answers that
    // name no request but come in the order asked (ask each under a number of its own).
    function takeFirst() {
        for (var key in asked)
            return take(key)
        return undefined
    }

    // The first request whose kept value `matches(kept, key)` accepts, taken as take() does; for
    // an answer that names its request only through what was kept (a day, a kind of change).
    function takeWhere(matches) {
        for (var key in asked) {
            if (matches(asked[key][0], key))
                return take(key)
        }
        return undefined
    }

    function has(identity) {
        return asked.hasOwnProperty(keyOf(identity))
    }

    // Forgets every request under that identity.
    function forget(identity) {
        var next = copy()
        delete next[keyOf(identity)]
        asked = next
    }

    function clear() {
        asked = {}
    }

    // Gives up every request still waiting, telling the controller that numbered them
    // (controller.giveUp(number)), which then takes them as unanswered.
    function giveUp(controller) {
        for (var key in asked) {
            if (controller && controller.giveUp)
                controller.giveUp(Number(key))
        }
        clear()
    }

    // Shows a result on `alert` while it is there, else where the user is.
    function tell(alert, text) {
        if (alert)
            alert.show(text)
        else if (teller.target)
            teller.target.tell(text)
    }

    property Connections teller: Connections {
        target: typeof answerteller === "undefined" ? null : answerteller
        function onNotKnown(requestid) {
            if (pending.has(requestid))
                pending.notKnown(pending.take(requestid))
        }
    }

    Component.onDestruction: {
        if (!teller.target)
            return
        for (var key in asked) {
            if (pending.handOver) {
                for (var i = 0; i < asked[key].length; ++i) {
                    var given = pending.handOver(key, asked[key][i])
                    if (given)
                        teller.target.handOver(given.key, given.texts)
                }
            } else if (pending.handOverTexts && Number(key) > 0) {
                teller.target.handOver(key, pending.handOverTexts)
            }
        }
    }

    function copy() {
        var next = {}
        for (var key in asked)
            next[key] = asked[key]
        return next
    }
}
