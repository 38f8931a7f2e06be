/*
 * Numbers every send and starts one single-shot timer for each. When a timer fires, expire() goes
 * on only if its number is still the guid's latest, then reads the row and emits timedOut() if it
 * is still sending.
 */
#include "circlesendtimeout.h"

#include "cdatabase.h"
#include "circlemsgtablemodel.h"
#include "datamanager.h"
#include "ektimings.h"

#include <QTimer>

using R = CircleMsgTableModel;

namespace {
const int Sending = 0;
} // namespace

CircleSendTimeout::CircleSendTimeout(QObject *parent)
    : QObject(parent)
{
}

void CircleSendTimeout::watch(const QString &circleid, const QString &guid)
{
    const quint64 send = ++m_sends;
    m_latestSend.insert(guid, send);
    // Passing this as context keeps the lambda from running once the object is destroyed.
    QTimer::singleShot(EKSDK_NAMESPACE::EkTimings::ms(NominalMs), this,
        [this, circleid, guid, send] { expire(circleid, guid, send); });
}

void CircleSendTimeout::expire(const QString &circleid, const QString &guid, quint64 send)
{
    // If a text is sent as 1 and again as 2, the first timer finds 2 and stops. A guid no longer
    // held reads as 0, which matches no early send, as numbers start at 1.
    if (m_latestSend.value(guid) != send)
        return; // sent again since: that send's time-out counts
    m_latestSend.remove(guid);
    auto *table = qobject_cast<R *>(CDatabase::getInstance()->getModel(QStringLiteral("circlemsg")));
    if (!table)
        return;
    const QMap<int, QVariant> row = table->selectOneRow({ R::IdRole, R::MsgStateRole },
        { { R::LoginEkidRole, DataManager::getInstance()->myselfText() }, { R::MsgIdRole, guid },
            { R::CircleIdRole, circleid }, { R::SendRole, 1 } });
    if (!row.isEmpty() && row.value(R::MsgStateRole).toInt() == Sending)
        emit timedOut(circleid, row.value(R::IdRole).toInt());
}
