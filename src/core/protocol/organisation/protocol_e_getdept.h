#pragma once

#include "directorypieces.h"
#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 6: every department of one organisation, in pieces whose record bytes
// are joined before they are read (a record may span two pieces).
class EKSDK_PRIVATE_EXPORT Protocol_E_getDept : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getDept(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when a one-byte field is missing or the joined records are malformed.
    bool parse(QByteArray packet) override;

    // "orgid", "extra". Starts a new download: the pieces collected so far are dropped.
    bool getDeptAll(QVariant variant);

    // [87][ekid][6][L][orgid][extra t32]
    static QByteArray deptAllRequest(const QVariantMap &map);

signals:
    // "result" and, on 0, "orgid", "version", "deptlist" (full form).
    void recvDeptAll(QVariant variant);

private:
    DirectoryPieces m_pieces;
};

EKSDK_END_NAMESPACE
