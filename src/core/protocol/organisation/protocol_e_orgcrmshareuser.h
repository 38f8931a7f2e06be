#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-commands 44 (share a customer with colleagues or stop sharing) and 54 (the
// colleagues a customer is shared with).
class EKSDK_PRIVATE_EXPORT Protocol_E_OrgCrmShareUser : public QObject, public Protocol
{
    Q_OBJECT
public:
    static const quint8 kEdit = 44;
    static const quint8 kFetch = 54;

    explicit Protocol_E_OrgCrmShareUser(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    bool parse(QByteArray packet) override;

    // The map's "sharecrmuserjson".
    void editOrgShareCrmUserInfo(QVariant map);
    // The map's "lastdate" and "sharecrmuserjson" ({"userid"}).
    void getOrgShareCrmUserInfo(QVariant map);

    // Null when the JSON does not fit its 16-bit length (logged).
    static QByteArray editRequest(const QVariant &map);
    static QByteArray fetchRequest(const QVariant &map);

signals:
    // "result" and, on result 0, "sharecrmuserjson".
    void recvOrgShareCrmUserResult(QVariant variant);
    // "senddate", "result" and, on result 0, "sharecrmuserjson".
    void recvOrgShareCrmUserInfo(QVariant variant);
};

EKSDK_END_NAMESPACE
