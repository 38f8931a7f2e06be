#pragma once

#include "protocol.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Command 81: fetches a card's texts, its picture or the name of its built-in picture.
class EKSDK_PRIVATE_EXPORT Protocol_getCard : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getCard(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetCard; }
    bool parse(QByteArray packet) override;

    // type: 0 texts, 1 picture, 2 built-in picture name; version is passed through.
    Q_INVOKABLE void getCard(quint32 ekid, int type, int version);
    static QByteArray cardRequest(quint32 ekid, int type, int version);
    // The first fields (at most fourteen) of a card's text form by name: "name", "sex", "post",
    // "company", "address", "phone", "tel" ...; missing fields are empty.
    static QVariantMap cardMap(const QString &text, int fields = 14);

signals:
    // Only successful answers. Kind 0: the text and a map of the fourteen positions; kind 1: the
    // picture bytes; kind 2: the picture name as a text.
    void result(quint32 iEkid, int iRet, int iType, QString raw_Cards, QVariant varCard, int version);
};

EKSDK_END_NAMESPACE
