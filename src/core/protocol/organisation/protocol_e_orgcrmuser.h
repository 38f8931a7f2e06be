#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-commands 42 (add, edit or delete customers) and 43 (the customer list).
class EKSDK_PRIVATE_EXPORT Protocol_E_OrgCrmUser : public QObject, public Protocol
{
    Q_OBJECT
public:
    static const quint8 kEdit = 42;
    static const quint8 kFetch = 43;

    explicit Protocol_E_OrgCrmUser(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the result or sub-command byte is missing (one error line).
    bool parse(QByteArray packet) override;

    // records: a list of customer maps, or one map; anything else sends nothing.
    void editOrgCrmUserInfo(QVariant records, QString id);
    // The map's "lastdate" (0 asks for the whole list).
    void getOrgCrmUserInfo(QVariant map);

    // 42 with {"id": id, "count": n, "data": [records]}; null when the records are neither a list
    // nor a map, or when the JSON does not fit its 16-bit length (logged).
    static QByteArray editRequest(const QVariant &records, const QString &id);
    static QByteArray fetchRequest(const QVariant &map);

signals:
    // "orgid", "result" and, on result 0, "crmuserjson".
    void recvOrgCrmUserResult(QVariant variant);
    // "orgid", "senddate", "result" and, on result 0, "crmuserdata".
    void recvOrgCrmUserInfo(QVariant variant);
};

EKSDK_END_NAMESPACE
