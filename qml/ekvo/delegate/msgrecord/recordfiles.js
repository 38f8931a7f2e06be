// "另存为" of a record's file: the user picks where a copy goes. False when the copy failed; a
// cancelled choice is no failure.
function saveAs(path) {
    if (path === "")
        return false
    var name = path.substring(path.lastIndexOf("/") + 1)
    var dot = name.lastIndexOf(".")
    var suffix = dot > 0 ? name.substring(dot + 1) : "*"
    var chosen = core.chooseDir(name, suffix, String(settings.getValue("downloadpath", "filetranspath", "")))
    return chosen === "" || core.moveFile("file://" + path, "file://" + chosen)
}
