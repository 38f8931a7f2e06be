/*
 * Decides whether a web page may load, whether a link stays in the window and which folder an
 * account's web data gets. The methods keep no state: addresses are parsed anew in each call, and
 * the helpers hold the tests they share. A refusal comes back as a notice, false or an empty path,
 * so a caller has to look at the result before going on.
 */
#include "webapppolicy.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A file address fails by its scheme, and http without a host fails by its empty host.
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isThisComputer(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // An https address without a port thus equals one with port 443. The default of a serves for b
    // too, because different schemes already make the result false.
    const int defaultPort = a.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

bool isAccountNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    return digits.match(text).hasMatch();
}

} // namespace

QString WebAppPolicy::loadProblem(const QString &address, bool asRoot)
{
    // Strict parsing refuses malformed text instead of mending it; blanks around the address are
    // dropped first.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isWebAddress(url))
        return QStringLiteral("无法打开此地址：") + address;
    if (asRoot && url.scheme().toLower() != QLatin1String("https") && !isThisComputer(url))
        return QStringLiteral("以 root 身份运行时网页没有沙箱保护，只打开 https 网页：") + address;
    return QString();
}

QString WebAppPolicy::loadFailure(const QString &errorString, int domain, int code)
{
    QString reason = errorString.trimmed();
    // The engine's own errors are negative; a positive code is the server's HTTP status, which
    // an answer without a page brings as an internal error.
    if (reason.isEmpty() && (domain == HttpErrorDomain || code > 0)) {
        reason = QStringLiteral("服务器回答 HTTP %1").arg(code);
    } else if (reason.isEmpty()) {
        // What is left has no text and a code of zero or below, so the domain chooses the wording.
        switch (domain) {
        case ConnectionErrorDomain:
            reason = QStringLiteral("连接出错（%1）").arg(code);
            break;
        case CertificateErrorDomain:
            reason = QStringLiteral("网站证书出错（%1）").arg(code);
            break;
        case DnsErrorDomain:
            reason = QStringLiteral("找不到服务器（%1）").arg(code);
            break;
        case FtpErrorDomain:
            reason = QStringLiteral("FTP 出错（%1）").arg(code);
            break;
        default:
            reason = QStringLiteral("网页组件出错（%1）").arg(code);
            break;
        }
    }
    return QStringLiteral("网页加载失败：") + reason;
}

bool WebAppPolicy::staysInWindow(const QStringList &entryAddresses, const QString &target)
{
    const QUrl url(target, QUrl::StrictMode);
    if (!isWebAddress(url))
        return false;
    for (const QString &entry : entryAddresses) {
        const QUrl origin(entry, QUrl::StrictMode);
        // An entry that is no web address, such as an empty edit address, adds no origin.
        if (isWebAddress(origin) && sameOrigin(origin, url))
            return true;
    }
    return false;
}

QString WebAppPolicy::storageFolder(const QString &dataRoot, const QString &orgid, const QString &ekid)
{
    if (dataRoot.isEmpty() || !isAccountNumber(orgid) || !isAccountNumber(ekid))
        return QString();
    // The hyphen keeps organisation 1 with account 23 (1-23) apart from organisation 12 with
    // account 3 (12-3).
    return QDir::cleanPath(dataRoot + QStringLiteral("/web/") + orgid + QLatin1Char('-') + ekid);
}

bool WebAppPolicy::runningAsRoot()
{
#ifdef Q_OS_UNIX
    // The effective user id counts, so a program that gained root rights through setuid is
    // included.
    return ::geteuid() == 0;
#else
    return false;
#endif
}
