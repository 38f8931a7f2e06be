#pragma once

#include "eksdk_global.h"
#include "enterprisehttp.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

EKSDK_BEGIN_NAMESPACE

class DirectoryRetries;

// A page of departments from the organisation HTTP service ("getorgdept"). Lives and answers on
// the thread that built it.
class EKSDK_PRIVATE_EXPORT Protocol_E_getDept_Http : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_getDept_Http(QObject *parent = nullptr);
    ~Protocol_E_getDept_Http() override;

    // The caller's composed query ("TYPE=1&EKID=..."); refused (one log line) when it names a
    // key twice.
    bool getDeptHttp(QString query);
    // The query's items, each value sent whole.
    void getDeptHttp(const EnterpriseHttp::Parameters &parameters);

    // The map of one reply body; false for an empty body.
    static bool pageOf(const QByteArray &body, QVariantMap *page);

signals:
    // "result" (-1 not served, else the status, 100 listed) and, when listed, "orgid",
    // "deptlist" and "parentno"; else "message". A query that brought no answer at all, asked
    // again as DirectoryRetries says: {"result": -1, "unreached": true}.
    void recvDeptHttp(QVariant variant);

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    QNetworkReply *send(const EnterpriseHttp::Parameters &parameters);

    // Before the manager, so that it outlives every reply.
    std::unique_ptr<DirectoryRetries> m_retries;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

EKSDK_END_NAMESPACE
