/*
 * Searches for circles or users and delivers the hits as a list of maps. searchRequest() writes
 * the conditions as code and text pairs behind a count byte. parse() uses the search type in the
 * answer to choose readCircle or readUser, which it hands to reply.entries() to fill the list, and
 * then to choose the signal. Both kinds of hit go out under the key circlelist.
 */
#include "protocol_searchcircle.h"

#include "eklog.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_searchCircle");
const int kCircles = 0;
const int kUsers = 1;
const int kMaxConditions = 255;
// Entries with empty texts.
const int kCircleMinSize = 28;
// 1 skipped, 4 for ekid, 1 length byte each for name and tel, and 1 for sex make 8. The 28 for a
// circle is 1 + 4 + 4 + 1 + 1 + 1 + 4 + 8 + 4. A change to the layout in readUser or readCircle
// has to be carried over to these sums.
const int kUserMinSize = 8;

// [1 not read][circleid i32][4 not read][name t8][circletype][property][createekid i32]
// [createtime f64][usercount i32]
bool readCircle(ServiceReply &reply, QVariantMap &circle)
{
    reply.skip(1);
    circle.insert(QStringLiteral("circleid"), QString::number(reply.int32()));
    reply.skip(4);
    QString name;
    int circleType = 0;
    int property = 0;
    if (!reply.text8(name) || !reply.byte(circleType) || !reply.byte(property))
        return false;
    circle.insert(QStringLiteral("circlename"), name);
    circle.insert(QStringLiteral("circletype"), circleType);
    circle.insert(QStringLiteral("circleproperty"), property);
    circle.insert(QStringLiteral("createekid"), reply.int32());
    circle.insert(QStringLiteral("createtime"), reply.float64());
    circle.insert(QStringLiteral("usercount"), reply.int32());
    return true;
}

// [1 not read][ekid i32][name t8][tel t8][sex]
bool readUser(ServiceReply &reply, QVariantMap &user)
{
    reply.skip(1);
    user.insert(QStringLiteral("ekid"), QString::number(reply.int32()));
    QString name;
    QString tel;
    int sex = 0;
    if (!reply.text8(name) || !reply.text8(tel) || !reply.byte(sex))
        return false;
    user.insert(QStringLiteral("name"), name);
    user.insert(QStringLiteral("tel"), tel);
    user.insert(QStringLiteral("sex"), sex);
    return true;
}

} // namespace

Protocol_searchCircle::Protocol_searchCircle(QObject *parent)
    : QObject(parent)
{
}

// [95][ekid][searchtype][C u8][C x (code u8, value t8)], the conditions in the map's key order.
QByteArray Protocol_searchCircle::searchRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    const QVariantMap conditions = values.value(QStringLiteral("wherecondition")).toMap();
    // Checked before anything is written: the count goes out as a quint8, where 256 would become 0
    // while 256 pairs followed.
    if (conditions.size() > kMaxConditions) {
        EkLog_Warning(QStringLiteral("Protocol_searchCircle"),
            QStringLiteral("Protocol_searchCircle::search: %1 conditions do not fit their count byte; not sent")
                .arg(conditions.size()));
        return QByteArray();
    }
    EkWireWriter writer = ServiceRequest::start(SearchCircle, kClass, QStringLiteral("search"));
    writer.u8(ServiceRequest::byteOf(values.value(QStringLiteral("searchtype")))).u8(quint8(conditions.size()));
    // QMap walks its keys in text order, so the codes "2" and "10" go out as 10, then 2.
    for (auto it = conditions.constBegin(); it != conditions.constEnd(); ++it)
        writer.u8(ServiceRequest::byteOf(it.key())).text8(ServiceRequest::textOf(it.value()));
    return writer.packet();
}

void Protocol_searchCircle::search(QVariant map)
{
    ServiceRequest::send(searchRequest(map));
}

// [95][4 not read][searchtype][result][N i32][N circles or users]
bool Protocol_searchCircle::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, SearchCircle);
    reply.skip(4);
    int searchType = 0;
    int result = 0;
    if (!reply.byte(searchType) || !reply.byte(result))
        return false;
    // Other search types have no entry layout here; they are accepted without a signal, before the
    // list is touched.
    if (searchType != kCircles && searchType != kUsers)
        return true;
    QVariantList entries;
    const bool read = searchType == kCircles ? reply.entries(entries, kCircleMinSize, readCircle)
                                             : reply.entries(entries, kUserMinSize, readUser);
    // When entries() reports failure the whole answer is dropped, and no partial list is emitted.
    if (!read)
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("type"), searchType);
    map.insert(QStringLiteral("result"), result);
    map.insert(QStringLiteral("circlelist"), entries);
    if (searchType == kCircles)
        emit searchCircleResult(map);
    else
        emit searchUserResult(map);
    return true;
}

EKSDK_END_NAMESPACE
