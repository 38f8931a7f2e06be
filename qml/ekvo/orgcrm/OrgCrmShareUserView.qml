import QtQuick 2.15
import "../components"

// The share picker: the colleagues a customer is shared with, chosen in the organisation's
// selection dialog; the signed-in user and the customer's creator are not offered as shares.
SelectedOrgArchFarm {
    id: picker

    property string creator: ""

    signal saved(var ekids)

    objectName: "orgCrmShareUserView"
    title: "选择客户共享成员"

    function openWith(ekids, creatorEkid) {
        creator = String(creatorEkid || "")
        init()
        for (var i = 0; i < ekids.length; ++i) {
            var colleague = orgarchcontroller.getEmpByEkid(root.loginorgid, String(ekids[i]))
            append({ "contactekid": String(ekids[i]), "contactname": colleague.name || "",
                     "contactphone": colleague.phone || "", "userid": colleague.userid || "" })
        }
        show()
        raise()
    }

    onFinished: {
        var ekids = []
        for (var i = 0; i < selectmodel.count; ++i) {
            var ekid = String(selectmodel.get(i).contactekid)
            if (ekid !== String(root.loginekid) && ekid !== creator)
                ekids.push(ekid)
        }
        saved(ekids)
    }
}
