/*
 * Remembers a request's parameters and try count under its reply, so that a reply ending without a
 * byte can be sent again after a growing wait.
 */
#include "directoryretries.h"

#include "eklog.h"
#include "ektimings.h"

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <utility>

EKSDK_BEGIN_NAMESPACE

DirectoryRetries::DirectoryRetries(QObject *context, Send send, QString what)
    : m_context(context)
    , m_send(std::move(send))
    , m_what(std::move(what))
{
}

void DirectoryRetries::send(const EnterpriseHttp::Parameters &parameters, int tries)
{
    if (QNetworkReply *reply = m_send(parameters))
        m_asked.insert(reply, { parameters, tries });
}

bool DirectoryRetries::askedAgain(QNetworkReply *reply, bool anythingCame, bool *unreached)
{
    // take() drops the entry whatever the outcome, so an ended reply is not kept here.
    const Asked asked = m_asked.take(reply);
    *unreached = false;
    if (anythingCame || reply->bytesAvailable() > 0)
        return false;
    // Tries 0, 1 and 2 are asked again and 3 gives up: four requests in all.
    if (asked.tries >= Retries) {
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("%1: no answer after %2 tries (%3)").arg(m_what).arg(asked.tries + 1).arg(reply->errorString()));
        *unreached = true;
        return false;
    }
    const int delay = EkTimings::ms(EkTimings::DirectoryRetryWait << asked.tries);
    EkLog_Warning(QStringLiteral("eksdk"),
        QStringLiteral("%1: no answer (%2), asked again in %3 ms").arg(m_what, reply->errorString()).arg(delay));
    // The lambda holds this object by bare pointer, so it must live as long as m_context.
    QTimer::singleShot(delay, m_context, [this, asked] { send(asked.parameters, asked.tries + 1); });
    return true;
}

EKSDK_END_NAMESPACE
