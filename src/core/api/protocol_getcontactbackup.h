#pragma once

#include "protocol.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 61: downloads one contact backup. The reply comes in pieces; the entries are gathered
// until the pieces' counts add up to the backup's whole count, then announced at once.
class EKSDK_PRIVATE_EXPORT Protocol_getContactBackup : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getContactBackup(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetContactBackup; }
    bool parse(QByteArray packet) override;

    // Starts the gathering anew and asks for the backup.
    Q_INVOKABLE void getContactBackup(int backupid);
    static QByteArray contactBackupRequest(int backupid);

signals:
    // On success varBackup is a list of maps: "phone" (text list), "name", "group".
    void result(quint8 iRet, int backupid, QVariant varBackup = QVariant());

private:
    QVariantList _entries() const;

    QMutex m_mutex;
    int m_backupid = 0;
    // Wider than the counts it adds up, so that no sum of pieces overflows.
    qint64 m_total = 0;
    QStringList m_list;
};

EKSDK_END_NAMESPACE
