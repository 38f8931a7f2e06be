#pragma once

#include "devcommand.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Command 61, one of the acting account's stored phone books (id 0: the newest), sent in pieces
// of whole entries, each piece's text at most kPieceBytes long; result 1 when there is no such
// backup.
class DevContactBackupCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, NoBackup = 1 };
    static constexpr int kPieceBytes = 16000;

    quint8 command() const override;
    void handle(const DevRequest &request) override;

    // [61][ekid][0][allcount][count][text, 32-bit length] for each piece, in order; one piece for
    // an empty backup.
    static QList<QByteArray> pieces(quint32 ekid, const QStringList &entries);
};
