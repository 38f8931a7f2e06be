#pragma once

#include "directorypieces.h"
#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 7: every employee of one department, in pieces whose record bytes are
// joined before they are read (a record may span two pieces).
class EKSDK_PRIVATE_EXPORT Protocol_E_getEmp : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getEmp(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when a one-byte field is missing or the joined records are malformed.
    bool parse(QByteArray packet) override;

    // "orgid", "deptno", "extra". Starts a new download: the pieces collected so far are dropped.
    bool getEmpAll(QVariant variant);

    // [87][ekid][7][L][orgid][deptno t8][extra t32]
    static QByteArray empAllRequest(const QVariantMap &map);

signals:
    // "result" and, on 0, "orgid", "version", "emplist" (full form).
    void recvEmpAll(QVariant variant);

private:
    DirectoryPieces m_pieces;
};

EKSDK_END_NAMESPACE
