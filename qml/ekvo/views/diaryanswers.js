.pragma library

// The service's answers to an own diary's change (the manage answer of the diary controller).

// The dailylogid the answer is for (its extra record's), as text.
function dailylogidOf(answer) {
    var extra = typeof answer.extra === "string" ? JSON.parse(answer.extra || "{}") : (answer.extra || {})
    return String(extra.dailylogid || "")
}

// Whether the answer is the one to that change: that diary, that edit type.
function answers(answer, dailylogid, edittype) {
    return dailylogidOf(answer) === dailylogid && Number(answer.edittype) === edittype
}

// What a window that closes before the answer to that change hands over to the answer teller:
// the key the diary controller reports the answer under, and the texts of its results.
function handOver(dailylogid, edittype) {
    var texts = {}
    for (var result = 0; result < 4; ++result)
        texts[String(result)] = text(edittype, result)
    return { "key": "diary/" + dailylogid + "/" + Number(edittype), "texts": texts }
}

// The text of the answer to a new (0), changed (1) or deleted (2) diary; empty where none is told
// (a new diary refused goes out again, and its next answer is told).
function text(edittype, result) {
    var texts = [["新建日志成功", "", "", ""],
                 ["保存成功", "保存失败", "日志已过期，不允许修改", "日志已被查阅，不允许修改"],
                 ["删除成功", "保存失败", "日志已过期，不允许删除", "日志已被查阅，不允许删除"]]
    var row = texts[Math.min(Math.max(edittype, 0), 2)]
    return result >= 0 && result < row.length ? row[result] : ""
}
