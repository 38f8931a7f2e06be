#pragma once

#include "eksdk_global.h"
#include "enterprisehttp.h"

#include <QHash>
#include <QString>

#include <functional>

class QNetworkReply;
class QObject;

EKSDK_BEGIN_NAMESPACE

// The directory queries of one HTTP handler while their answers are awaited. A query whose
// request brought not one byte of an answer (no connection yet, the host unknown or not
// reachable, the connection refused, or closed or reset before the answer began) is asked again,
// the host read anew, after 1, 2 and 4 seconds (EkTimings::DirectoryRetryWait); when the last
// try brings nothing either, the handler reports EnterpriseHttp::unreachedPage() instead of
// leaving its caller waiting for an answer that never comes.
class EKSDK_PRIVATE_EXPORT DirectoryRetries
{
public:
    static constexpr int Retries = 3;

    // send issues one request of the query and gives its reply; context is the handler, whose
    // end drops the retries still waiting.
    using Send = std::function<QNetworkReply *(const EnterpriseHttp::Parameters &parameters)>;
    DirectoryRetries(QObject *context, Send send, QString what);

    void ask(const EnterpriseHttp::Parameters &parameters) { send(parameters, 0); }

    // At a reply's end (before its body is read): true when nothing of an answer came and the
    // query is asked again, which leaves nothing to report now. *unreached is true when nothing
    // came on the last try.
    bool askedAgain(QNetworkReply *reply, bool anythingCame, bool *unreached);

private:
    struct Asked
    {
        EnterpriseHttp::Parameters parameters;
        int tries = 0;
    };

    void send(const EnterpriseHttp::Parameters &parameters, int tries);

    QObject *m_context;
    Send m_send;
    QString m_what;
    QHash<QNetworkReply *, Asked> m_asked;
};

EKSDK_END_NAMESPACE
