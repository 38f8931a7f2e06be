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
    // The notice of a page that failed to load: the web engine's reason, else one named by the
    // kind of failure and its code (the engine gives no text for an HTTP error without a page,
    // which it names an internal error with the HTTP status as its code). The domains are those
    // of WebEngineView.ErrorDomain.
    enum ErrorDomain { NoErrorDomain, InternalErrorDomain, ConnectionErrorDomain, CertificateErrorDomain,
        HttpErrorDomain, FtpErrorDomain, DnsErrorDomain };
    static QString loadFailure(const QString &errorString, int domain, int code);
    // Whether a page of the entry (its origins) may go to target in the window.
    static bool staysInWindow(const QStringList &entryAddresses, const QString &target);
    // <data root>/web/<organisation>-<account>, empty unless both are account numbers.
    static QString storageFolder(const QString &dataRoot, const QString &orgid, const QString &ekid);
    // Whether the program runs with the rights of root.
    static bool runningAsRoot();
};
