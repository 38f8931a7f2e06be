#include "deliverystates.h"

#include "chatmsgtype.h"
#include "chatrecordrules.h"
#include "ekglobal.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "sqltransaction.h"

using EKSDK_NAMESPACE::EkMessageStatusArgs;
using R = MsgRecordTableModel;

namespace {
const int kNotSent = 6;
const int kTimedOut = 7;
} // namespace

DeliveryStates::DeliveryStates(
    std::function<void(const Applied &)> copied, std::function<void(const Applied &)> announced, QObject *parent)
    : QObject(parent)
    , m_copied(std::move(copied))
    , m_announced(std::move(announced))
{
}

QMap<int, QVariant> DeliveryStates::sentRecordMatch(const QString &peer, const QString &uuid)
{
    return { { R::LoginEkidRole, MessageStore::ownEkid() }, { R::MsgIdRole, uuid }, { R::EkidRole, peer },
        { R::SendRole, true }, { R::OrgIdRole, MessageStore::orgId() } };
}

void DeliveryStates::add(const EkMessageStatusArgs &report)
{
    // The peer is the account the state comes from: another account's record with the same uuid
    // stays as it is.
    const QString peer = ChatRecordRules::ekidText(report.contact.ekid);
    if (peer.isEmpty() || !MessageStore::recordModel())
        return;
    Report pending { report, sentRecordMatch(peer, report.uuid.toString()) };
    // "Not sent" while the session is up is the library giving up after its last resend: the
    // service took the message and never answered it.
    if (report.status == kNotSent && EKSDK_NAMESPACE::EkGlobal::getInstance()->getLoginStatus() == 1)
        pending.args.status = kTimedOut;
    m_pending.append(pending);
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Queued behind what is already waiting in the event queue: the reports of this pass.
    QMetaObject::invokeMethod(this, &DeliveryStates::flush, Qt::QueuedConnection);
}

void DeliveryStates::flush()
{
    m_scheduled = false;
    const QVector<Report> reports = std::exchange(m_pending, {});
    MsgRecordTableModel *records = MessageStore::recordModel();
    if (reports.isEmpty() || !records)
        return;
    QVector<Applied> applied;
    {
        SqlTransaction transaction(records->databaseFile());
        for (const Report &report : reports)
            apply(report, &applied);
        if (!transaction.commit()) {
            // Something failed and took the others with it: each goes on its own, as it used to.
            applied.clear();
            for (const Report &report : reports)
                apply(report, &applied);
        }
    }
    for (const Applied &each : qAsConst(applied))
        m_copied(each);
    for (const Applied &each : qAsConst(applied))
        m_announced(each);
}

void DeliveryStates::apply(const Report &report, QVector<Applied> *applied)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    const QMap<int, QVariant> row
        = records->selectOneRow({ R::MsgStateRole, R::SignRole, R::MsgTypeRole }, report.match);
    if (row.isEmpty())
        return;
    const QString uuid = report.match.value(R::MsgIdRole).toString();
    // Only a file record's state may follow its transfer instead: no other needs the look-up.
    const bool stateFollows
        = row.value(R::MsgTypeRole).toInt() != ChatMsgType::File || records->changeMsgStatusByMsgId(uuid);
    const QMap<int, QVariant> values = ChatRecordRules::receiptChanges(report.args.status, report.args.time,
        stateFollows, row.value(R::MsgStateRole).toInt(), row.value(R::SignRole).toInt());
    // A state the record has already (the report of a text just handed over, state 0) writes nothing.
    bool changes = false;
    for (auto it = values.cbegin(); it != values.cend() && !changes; ++it)
        changes = it.key() == R::DatetimeRole || row.value(it.key()).isNull() || row.value(it.key()).toInt() != it.value().toInt();
    if (changes)
        records->updateOneRow(values, report.match);
    applied->append({ report.match.value(R::EkidRole).toString(), uuid, values });
}
