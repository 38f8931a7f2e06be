#pragma once

#include "protocol.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 14: a chat message to one account over TCP, and the parsing of one received.
class EKSDK_PRIVATE_EXPORT Protocol_message : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_message(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Message; }
    bool parse(QByteArray packet) override;

    Q_INVOKABLE void sendMsg(quint32 peer, int msgid, QString text, quint8 type, QStringList extra);
    static QByteArray messageRequest(quint32 peer, int msgid, const QString &text, quint8 type,
                                     const QStringList &extra);

signals:
    // "ekid", "toekid", "msgid", "msg", "type", "senddate", "extra".
    void recvMsg(QVariant variant);

private:
    QStringList _extraFields(const QByteArray &block, quint8 type) const;
};

EKSDK_END_NAMESPACE
