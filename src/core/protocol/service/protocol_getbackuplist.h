#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>

EKSDK_BEGIN_NAMESPACE

// Command 62: the list of the user's contact backups. The answer is only read for the log.
class EKSDK_PRIVATE_EXPORT Protocol_getBackupList : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getBackupList(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetBackupList; }
    bool parse(QByteArray packet) override;

    void getBackupList();
    static QByteArray backupListRequest();

    // How many whole entries of 12 bytes the answer holds, at most the count it names.
    static int entriesPresent(const QByteArray &packet, qint32 count);
};

EKSDK_END_NAMESPACE
