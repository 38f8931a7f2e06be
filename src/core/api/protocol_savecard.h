#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 82: saves the own card's texts, its picture or the name of a built-in picture.
class EKSDK_PRIVATE_EXPORT Protocol_saveCard : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_saveCard(QObject *parent = nullptr);

    ProtocolDefine type() const override { return SaveCard; }
    bool parse(QByteArray packet) override;

    // type 0: value a text list in the card's text-form order; 1: the picture bytes; 2: the
    // picture name. Any other type sends an empty payload.
    Q_INVOKABLE void saveCard(int type, QVariant value);
    static QByteArray saveCardRequest(int type, const QVariant &value);

signals:
    void result(int iRet, int iType);
};

EKSDK_END_NAMESPACE
