#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;

EKSDK_BEGIN_NAMESPACE

// The customer search of the organisation HTTP service: GET "searchcustomer" on the sub-server
// host, answered with JSON and reported as recvOrgCrmSearchUserInfo.
class EKSDK_PRIVATE_EXPORT Protocol_E_OrgCrmSearchUser : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_OrgCrmSearchUser(QObject *parent = nullptr);
    ~Protocol_E_OrgCrmSearchUser() override;

    // query: "KEY=value" items joined by "&" (a value holding "&", "=" or "%" has it
    // percent-encoded, as searchQuery() writes it). Every value is sent percent-encoded behind
    // the service's GUID; a query naming a key twice is not sent (logged). The answer comes as
    // the signal.
    void getOrgCrmSearchUserHttp(QString query);

    // "TYPE=..&EKID=..&ORGID=..&PAGE=..&PAGELIMIT=..&PARAM=.." with the session's account and
    // organisation, every value percent-encoded.
    static QString searchQuery(int type, int page, int pageLimit, const QString &param);
    // The request URL for a query text of the form above; invalid when it names a key twice.
    static QUrl searchUrl(const QString &query);
    // The map an answer body gives; empty for an empty body (nothing is reported then).
    static QVariantMap answerMap(const QByteArray &body);

signals:
    // "result" (the answer's "status"), "type", "query" (the query sent) and, with status 100,
    // "searchjson".
    void recvOrgCrmSearchUserInfo(QVariant varaint);

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    QNetworkAccessManager *m_manager;
};

EKSDK_END_NAMESPACE
