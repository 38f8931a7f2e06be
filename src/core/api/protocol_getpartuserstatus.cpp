#include "protocol_getpartuserstatus.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

Protocol_getPartUserStatus::Protocol_getPartUserStatus(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_getPartUserStatus::partUserStatusRequest(quint8 kind, const QStringList &list)
{
    return EkWireWriter()
        .u8(GetPartUserStatus)
        .u32(DataManager::getInstance()->user.get().getEkid())
        .u8(kind)
        .text32(list.join(QLatin1Char(':')).toUtf8())
        .packet();
}

void Protocol_getPartUserStatus::getPartUserStatus(quint8 kind, QStringList list)
{
    Core::getInstance()->sendTcp(partUserStatusRequest(kind, list));
}

// [12][result u8][n i32] then, when n > 0, group A [status u8][lenA i32][text A] and, when bytes
// follow, group B in the same form. A group's text pairs phone and account number, ":"-joined.
bool Protocol_getPartUserStatus::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    uchar ret = 0;
    if (!reader.byte(ret, GetPartUserStatus))
        return false;
    if (ret != 0) {
        emit result(ret, QVariantList());
        return true;
    }
    QVariantList users;
    if (reader.i32Padded() > 0) {
        if (!_readGroup(reader, false, &users))
            return false;
        if (!reader.atEnd() && !_readGroup(reader, true, &users))
            return false;
    }
    emit result(0, users);
    return true;
}

// Group A's status counts as 0 when the packet ends before it; group B's must be there. A
// negative text length refuses the packet.
bool Protocol_getPartUserStatus::_readGroup(EkWireReader &reader, bool statusMustExist, QVariantList *users)
{
    uchar status = 0;
    if (statusMustExist) {
        if (!reader.byte(status, GetPartUserStatus))
            return false;
    } else {
        const QByteArray field = reader.bytesCut(1);
        status = field.isEmpty() ? 0 : uchar(field.at(0));
    }
    const qint32 length = reader.i32Padded();
    const QByteArray text = reader.bytesCut(length);
    if (reader.failed())
        return false;
    if (text.isEmpty())
        return true;
    const QStringList parts = QString::fromUtf8(text).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    for (int k = 0; k + 1 < parts.size(); k += 2) {
        QVariantMap user;
        user.insert(QStringLiteral("phone"), parts.at(k));
        user.insert(QStringLiteral("ekid"), parts.at(k + 1));
        user.insert(QStringLiteral("status"), int(status));
        users->append(user);
    }
    return true;
}

EKSDK_END_NAMESPACE
