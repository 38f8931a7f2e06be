#include "ekreplylimit.h"

#include "eklog.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

namespace {
const char kExceeded[] = "ekReplyExceeded";
} // namespace

void EkReplyLimit::watch(QNetworkReply *reply, qint64 maxBytes, const QString &what)
{
    if (!reply)
        return;
    // The network thread reads no further ahead than twice the bound: an endless answer is not
    // taken in faster than this side sees how much of it came, and one within it always ends.
    reply->setReadBufferSize(2 * maxBytes);
    const auto check = [reply, maxBytes, what] {
        const qint64 claimed = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!exceeded(reply) && (claimed > maxBytes || reply->bytesAvailable() > maxBytes))
            abortAsTooLarge(reply, QStringLiteral("%1: the answer passed %2 bytes").arg(what).arg(maxBytes));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

void EkReplyLimit::abortAsTooLarge(QNetworkReply *reply, const QString &why)
{
    if (!reply || exceeded(reply))
        return;
    reply->setProperty(kExceeded, true);
    EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("%1: aborted (%2)").arg(why, reply->url().toString(QUrl::RemoveQuery)));
    reply->abort();
}

bool EkReplyLimit::exceeded(const QNetworkReply *reply)
{
    return reply && reply->property(kExceeded).toBool();
}

EKSDK_END_NAMESPACE
