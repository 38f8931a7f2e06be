import QtQuick 2.15
import "../components"

// The share picker: the colleagues a customer is shared with, chosen in the organisation's
// selection dialog. The signed-in user and the customer's creator are listed and cannot be
// removed; saving hands on every listed colleague.
SelectedOrgArchFarm {
    id: picker

    signal saved(var ekids)

    objectName: "orgCrmShareUserView"
    title: "选择客户共享成员"

    function listColleague(ekid) {
        var colleague = orgarchcontroller.getEmpByEkid(root.loginorgid, ekid)
        append({ "contactekid": ekid, "contactname": colleague.name || "", "contactphone": colleague.phone || "",
                 "userid": colleague.userid || "" })
    }

    function openWith(ekids, creatorEkid) {
        var locked = [String(root.loginekid)]
        if (creatorEkid && String(creatorEkid) !== locked[0])
            locked.push(String(creatorEkid))
        lockedEkids = locked
        init()
        for (var i = 0; i < locked.length; ++i)
            listColleague(locked[i])
        for (var j = 0; j < ekids.length; ++j)
            listColleague(String(ekids[j]))
        show()
        raise()
    }

    onFinished: {
        var ekids = []
        for (var i = 0; i < selectmodel.count; ++i)
            ekids.push(String(selectmodel.get(i).contactekid))
        saved(ekids)
    }
}
