#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-commands of the visit records kept on customers: 49 (add, edit or delete a
// record), 50 (its attachments), 51 (a comment), 52 (its reminders) and 53 (fetch records).
// Every reply's document is reported under "crmmsgjson".
class EKSDK_PRIVATE_EXPORT Protocol_E_OrgCrmMsg : public QObject, public Protocol
{
    Q_OBJECT
public:
    static const quint8 kEdit = 49;
    static const quint8 kEnClosure = 50;
    static const quint8 kReView = 51;
    static const quint8 kWarn = 52;
    static const quint8 kFetch = 53;

    explicit Protocol_E_OrgCrmMsg(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    bool parse(QByteArray packet) override;

    // The map's "crmmsgjson".
    void editOrgCrmMsg(QVariant map);
    // The map's "crmmsgenclosurejson".
    void editOrgCrmMsgEnClosure(QVariant map);
    // The map's "crmmsgreviewjson".
    void editOrgCrmMsgReView(QVariant map);
    // The map's "crmmsgwarnjson".
    void editOrgCrmMsgWarn(QVariant map);
    // The map's "lastdate" and "crmmsgjson" ({"packid", "crmuserid"}).
    void getOrgCrmMsg(QVariant map);

    // The request of one of the five sub-commands; null for another byte or when the JSON does not
    // fit its 16-bit length (logged).
    static QByteArray request(quint8 subCommand, const QVariant &map);

signals:
    void recvOrgCrmMsgResult(QVariant variant);
    void recvOrgCrmMsgEnClosureResult(QVariant variant);
    void recvOrgCrmMsgReViewResult(QVariant variant);
    void recvOrgCrmMsgWarnResult(QVariant variant);
    // "lastdate", "result" and, on result 0, "crmmsgjson".
    void recvOrgCrmMsg(QVariant variant);
};

EKSDK_END_NAMESPACE
