#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 29: the server-side history of one-to-one chats. The circle history
// (sub-command 30) is the same family and builds on the two forms below.
class EKSDK_PRIVATE_EXPORT Protocol_E_roamMessage : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_roamMessage(QObject *parent = nullptr);

    Protocol::ProtocolDefine type() const { return Protocol::Enterprise; }
    // Emits recvRoamMsg for every packet, whatever it holds.
    bool parse(QByteArray packet);

    // Asks for history: the map's "start", "count", "startdate" and "toekid", each as text, each
    // left out when empty. Nothing is sent (one log line) when the JSON does not fit its length.
    void getRoamMsg(QVariantMap map);

    // [87][ekid][sub][L][orgid][json t16 of the non-empty texts of "start", "count", "startdate"
    // and the conversation key]; null when refused (method names the log line).
    static QByteArray historyRequest(
        quint8 subCommand, const QVariantMap &map, const QString &conversationKey, const QString &method);
    // "ekid", "orgid" and, when the JSON is a non-empty object, "result", "allcount", "count",
    // "msglist".
    static QVariantMap historyAnswer(const QByteArray &packet);

signals:
    void recvRoamMsg(QVariantMap map);
};

EKSDK_END_NAMESPACE
