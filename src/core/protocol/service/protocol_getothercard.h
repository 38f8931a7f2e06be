#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 100: another user's business card, as text (type 0) or as raw content (type 1).
class EKSDK_PRIVATE_EXPORT Protocol_getOtherCard : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getOtherCard(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetOtherCard; }
    bool parse(QByteArray packet) override;

    void getOtherCard(uint ekid, int type);
    static QByteArray otherCardRequest(uint ekid, int type);

signals:
    // Successful answers only: the owner, 0, the type, the raw card text (type 0) and the card
    // map with "name", "sex", "post", "company", "address", "phone" (type 0) or the bytes (type 1).
    void recvOtherCard(uint iEkid, int iRet, int iType, QString raw_Cards, QVariant varCard);
};

EKSDK_END_NAMESPACE
