// "另存为" of a record's picture: the user picks where a copy goes. The picture is the full one once
// fetched, else the thumbnail the bubble shows (a local path or a file URL). False when there is
// none or the copy failed; a cancelled choice is no failure.
function saveAs(picture) {
    var stored = String(picture && picture.filepath ? picture.filepath : "")
    if (stored === "")
        return false
    var url = stored.indexOf("file:") === 0 ? stored : "file://" + stored
    var name = decodeURIComponent(url.substring(url.lastIndexOf("/") + 1))
    var dot = name.lastIndexOf(".")
    var suffix = dot > 0 ? name.substring(dot + 1) : "*"
    var chosen = core.chooseDir(name, suffix, String(settings.getValue("downloadpath", "filetranspath", "")))
    return chosen === "" || core.moveFile(url, "file://" + chosen)
}
