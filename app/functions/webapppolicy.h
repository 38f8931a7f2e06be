#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the web window of a catalogue entry may show and keep. Pages come from the web (http and
// https with a host); when the program runs as root, Chromium's sandbox cannot run, so pages from
// the network then come over https only (this computer's own pages still load). A page stays
// within the origins of its entry (its address and its edit address); a link to another site is
// for the desktop's browser. Each account keeps its web data (cookies, local storage, cache) in a
// folder of its own, so one account's web sessions never reach another's.
class WebAppPolicy
{
public:
    // The notice the window shows instead of the page, empty when the page may load.
    static QString loadProblem(const QString &address, bool asRoot);
    // Whether a page of the entry (its origins) may go to target in the window.
    static bool staysInWindow(const QStringList &entryAddresses, const QString &target);
    // <data root>/web/<organisation>-<account>, empty unless both are account numbers.
    static QString storageFolder(const QString &dataRoot, const QString &orgid, const QString &ekid);
    // Whether the program runs with the rights of root.
    static bool runningAsRoot();
};
