import QtQml 2.15

// The departments a colleague picker ticked whole, and the colleagues each tick added. Unticked,
// a department gives back just those (not the ones it holds now); a colleague the user takes off
// unticks the departments that added him; one gone from the directory is forgotten, the ticks stay.
QtObject {
    // deptno -> true, for the ticks.
    property var whole: ({})
    // deptno -> the ekids its tick added.
    property var added: ({})

    function copyOf(map) {
        var next = {}
        for (var key in map)
            next[key] = map[key]
        return next
    }

    function isWhole(deptno) {
        return whole[deptno] === true
    }

    function wholeList() {
        var numbers = []
        for (var key in whole) {
            if (whole[key] === true)
                numbers.push(key)
        }
        return numbers
    }

    // Ticks the department; the colleagues given are those it added.
    function tick(deptno, ekids) {
        var ticks = copyOf(whole)
        ticks[deptno] = true
        var lists = copyOf(added)
        lists[deptno] = (ekids || []).map(String)
        added = lists
        whole = ticks
    }

    function noteAdded(deptno, ekid) {
        if (!isWhole(deptno))
            return
        var lists = copyOf(added)
        lists[deptno] = (lists[deptno] || []).concat([String(ekid)])
        added = lists
    }

    // Unticks the department; the colleagues its tick added, to take off.
    function untick(deptno) {
        var ekids = added[deptno] || []
        var ticks = copyOf(whole)
        delete ticks[deptno]
        var lists = copyOf(added)
        delete lists[deptno]
        added = lists
        whole = ticks
        return ekids
    }

    function takenOff(ekid) {
        for (var deptno in added) {
            if (added[deptno].indexOf(String(ekid)) >= 0)
                untick(deptno)
        }
    }

    function forget(ekid) {
        var lists = copyOf(added)
        for (var deptno in lists)
            lists[deptno] = lists[deptno].filter(function(e) { return e !== String(ekid) })
        added = lists
    }

    function clear() {
        added = {}
        whole = {}
    }
}
