#pragma once

#include "eksdk_global.h"
#include "enterprisehttp.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

EKSDK_BEGIN_NAMESPACE

class DirectoryPageStream;
class DirectoryRetries;

// A page of employees from the organisation HTTP service ("getorguser"). Lives and answers on
// the thread that built it.
class EKSDK_PRIVATE_EXPORT Protocol_E_getEmp_Http : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_getEmp_Http(QObject *parent = nullptr);
    ~Protocol_E_getEmp_Http() override;

    // The caller's composed query ("TYPE=1&EKID=..."); refused (one log line) when it names a
    // key twice.
    bool getEmpHttp(QString query);
    // The query's items, each value sent whole.
    void getEmpHttp(const EnterpriseHttp::Parameters &parameters);

    // The map of one reply body; false for an empty body.
    static bool pageOf(const QByteArray &body, QVariantMap *page);
    // How the employees of an answer are read: as flat records (EkEmployeeRecords).
    static EnterpriseHttp::EntryListMaker entries();

signals:
    // "result" (-1 not served, else the status, 100 listed) and, when listed, "orgid",
    // "emplist" (EkEmployeeRecords, which read as the list of maps) and "parentno" (the
    // department of the last); else "message". A long list comes
    // in parts as it arrives (DirectoryPageStream): pages with "more" true, then the last one, with
    // "partsDropped" true when the parts before came from no whole answer. A query that brought no
    // answer at all, asked again as DirectoryRetries says: {"result": -1, "unreached": true}.
    void recvEmpHttp(QVariant variant);

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    QNetworkReply *send(const EnterpriseHttp::Parameters &parameters);

    // Before the manager, so that it outlives every reply.
    std::unique_ptr<DirectoryRetries> m_retries;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QHash<QNetworkReply *, std::shared_ptr<DirectoryPageStream>> m_streams;
};

EKSDK_END_NAMESPACE
