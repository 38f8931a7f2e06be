#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-commands of the customer labels: 45 (add, rename or delete a label of the
// organisation's list), 46 (the labels given to one customer), 47 (the label list) and 48 (one
// customer's labels).
class EKSDK_PRIVATE_EXPORT Protocol_E_OrgCrmLabel : public QObject, public Protocol
{
    Q_OBJECT
public:
    static const quint8 kEditLabel = 45;
    static const quint8 kEditUserLabel = 46;
    static const quint8 kFetchLabels = 47;
    static const quint8 kFetchUserLabels = 48;

    explicit Protocol_E_OrgCrmLabel(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    bool parse(QByteArray packet) override;

    // The map's "crmlabeljson".
    void editOrgCrmLabelInfo(QVariant map);
    // The map's "crmuserlabeljson".
    void editOrgCrmUserLabelInfo(QVariant map);
    // The map's "lastdate".
    void getOrgCrmLabelInfo(QVariant map);
    // The map's "lastdate" and "crmuserlabeljson" ({"userid"}).
    void getOrgCrmUserLabelInfo(QVariant map);

    // The request of one of the four sub-commands; null for another byte or when the JSON does not
    // fit its 16-bit length (logged).
    static QByteArray request(quint8 subCommand, const QVariant &map);

signals:
    // "result" and, on result 0, "crmlabeljson".
    void recvOrgCrmLabelResult(QVariant variant);
    // "lastdate", "result" and, on result 0, "crmlabeljson".
    void recvOrgCrmLabelInfo(QVariant variant);
    // "result" and, on result 0, "crmuserlabeljson".
    void recvOrgCrmUserLabelResult(QVariant variant);
    // "lastdate", "result" and, on result 0, "crmuserlabeljson".
    void recvOrgCrmUserLabelInfo(QVariant variant);
};

EKSDK_END_NAMESPACE
