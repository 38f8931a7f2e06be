#include "ekcircleroammsgthread.h"

#include "cdatabase.h"
#include "circlemsgtablemodel.h"

#include <QUuid>

namespace {

const int TextMsg = 0;

} // namespace

EkCircleRoamMsgThread::EkCircleRoamMsgThread(const Snapshot &snapshot)
    : m_snapshot(snapshot)
{
}

EkCircleRoamMsgThread::~EkCircleRoamMsgThread()
{
    wait();
}

void EkCircleRoamMsgThread::startManageRoamMsgThread(const QVariantMap &answer)
{
    m_mapRoamMsg = answer;
    start();
}

void EkCircleRoamMsgThread::run()
{
    manageCircleRoamMsg(m_mapRoamMsg);
}

// A circle's refresh is signalled when the entries turn to another circle, and once for the
// circle of the last entry.
void EkCircleRoamMsgThread::manageCircleRoamMsg(QVariantMap answer)
{
    if (answer.value(QStringLiteral("result")).toInt() != 0)
        return;
    QString current;
    QString last;
    for (const QVariant &value : answer.value(QStringLiteral("msglist")).toList()) {
        const QVariantMap entry = value.toMap();
        current = entry.value(QStringLiteral("roomid")).toString();
        if (!_importEntry(entry, current))
            continue;
        if (last != current && !last.isEmpty())
            emit sig_updateRelatedModel(last);
        last = current;
    }
    if (!current.isEmpty())
        emit sig_updateRelatedModel(current);
}

bool EkCircleRoamMsgThread::_importEntry(const QVariantMap &entry, const QString &circleid)
{
    auto *table = static_cast<CircleMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circlemsg")));
    const QUuid guid(entry.value(QStringLiteral("guid")).toString());
    if (!table || table->containsMsgId(guid, circleid, -1))
        return false;
    // Voice clips, pictures, files, locations and cards are not imported yet.
    if (entry.value(QStringLiteral("msgtype")).toInt() != TextMsg)
        return true;
    QVariantMap row = entry;
    row.insert(QStringLiteral("read"), m_snapshot.readCircles.contains(circleid) ? 1 : 0);
    table->addRecvedCircleRoamMsg(row, m_snapshot.ownEkid, m_snapshot.orgId);
    return true;
}
