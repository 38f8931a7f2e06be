#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 138: the standing notice of a circle or of an organisation: saving one, fetching the
// current one, and the notice another member has just saved. The kind byte (the map's "type")
// picks the scope and the operation: 0 to 2 the organisation, 3 to 5 a circle.
class EKSDK_PRIVATE_EXPORT Protocol_Notice : public QObject, public Protocol
{
    Q_OBJECT
public:
    enum Kind : quint8 {
        SaveOrgNotice = 0,
        OtherOrgNotice = 1,
        OrgNotice = 2,
        SaveCircleNotice = 3,
        OtherCircleNotice = 4,
        CircleNotice = 5,
    };

    explicit Protocol_Notice(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Notice; }
    bool parse(QByteArray packet) override;

    // "type" (0 or 3), "orgid" or "circleid", "packid" and "notice" (a map).
    void sendNotice(QVariant variant);
    // "type" (2 or 5), "orgid" or "circleid", "datetime".
    void getNotice(QVariant variant);

    static QByteArray saveRequest(const QVariant &variant);
    static QByteArray fetchRequest(const QVariant &variant);

signals:
    void sendNoticeResult(QVariant args);
    void recvNotice(QVariant args);
    void recvOtherNotice(QVariant args);
    void sendOrgNoticeResult(QVariant args);
    void recvOrgNotice(QVariant args);
    void recvOrgOtherNotice(QVariant args);

private:
    void emitFor(int kind, const QVariant &map);
};

EKSDK_END_NAMESPACE
