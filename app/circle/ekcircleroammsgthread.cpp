/*
 * Walks the entries of a history answer on a worker thread, stores the new ones and signals what
 * the GUI side has to follow up. startManageRoamMsgThread keeps the answer and starts the thread;
 * run hands it to manageCircleRoamMsg, which passes the entries to _importEntry, and that writes
 * message rows through _store. Account, organisation and read state come from the snapshot given
 * at construction. The bool from _importEntry decides whether an entry counts for the change of
 * circle, not whether a row was written.
 */
#include "ekcircleroammsgthread.h"

#include "cdatabase.h"
#include "circlecontroller.h"
#include "circlemsgtablemodel.h"
#include "mapmsgtablemodel.h"

#include <QUuid>

namespace {

enum { TextMsg = 0, VoiceMsg = 1, PictureMsg = 2, FileMsg = 3, LocationMsg = 5, CardMsg = 6 };
const int CircleCategory = 1;

} // namespace

EkCircleRoamMsgThread::EkCircleRoamMsgThread(const Snapshot &snapshot)
    : m_snapshot(snapshot)
{
}

EkCircleRoamMsgThread::~EkCircleRoamMsgThread()
{
    // A QThread must not be destroyed while it runs, and run() reads members of this object, so
    // destruction blocks until the import is through.
    wait();
}

void EkCircleRoamMsgThread::startManageRoamMsgThread(const QVariantMap &answer)
{
    m_mapRoamMsg = answer;
    // start() does nothing on a running thread, so let one answer finish before handing over the
    // next.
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
        // Rooms A, A, B, all imported, signal A at the third entry and B after the loop.
        if (last != current && !last.isEmpty())
            emit sig_updateRelatedModel(last);
        last = current;
    }
    if (!current.isEmpty())
        emit sig_updateRelatedModel(current);
}

// The value of "ex" element n (counted from 1), stored under the key "n".
QString EkCircleRoamMsgThread::exValue(const QVariantMap &entry, int n)
{
    const QVariantList extra = entry.value(QStringLiteral("ex")).toList();
    // n = 3 reads index 2 under key "3"; a list too short gives an empty text, which toInt turns
    // into 0.
    return n <= extra.size() ? extra.at(n - 1).toMap().value(QString::number(n)).toString() : QString();
}

// Own voice clips, pictures and files are not imported; entries short of their attributes
// neither.
bool EkCircleRoamMsgThread::_importEntry(const QVariantMap &entry, const QString &circleid)
{
    auto *table = static_cast<CircleMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circlemsg")));
    const QUuid guid(entry.value(QStringLiteral("guid")).toString());
    if (!table || table->containsMsgId(guid, circleid, -1))
        return false;
    const int type = entry.value(QStringLiteral("msgtype")).toInt();
    const int attributes = entry.value(QStringLiteral("ex")).toList().size();
    const QString sender = entry.value(QStringLiteral("fromekid")).toString();
    switch (type) {
    case TextMsg:
        _store(table, entry, circleid);
        return true;
    case VoiceMsg:
    case PictureMsg:
    case FileMsg: {
        if (sender == m_snapshot.ownEkid || attributes < 4)
            return false;
        // Five attributes skip this test; with six, a sixth value of 1 leaves the file unstored,
        // yet the entry still counts for the circle change.
        if (type == FileMsg && attributes >= 6 && exValue(entry, 6).toInt() != 2)
            return true;
        const int id = _store(table, entry, circleid);
        if (id > 0)
            emit sig_getRoamFileMsg(circleid, sender, type, entry, id);
        return true;
    }
    case LocationMsg:
        if (attributes >= 2) {
            const int id = _store(table, entry, circleid);
            auto *maps = static_cast<MapMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("mapmsg")));
            // The map row carries the id of the message row, so the message has to be stored
            // first.
            if (id > 0 && maps) {
                maps->addMapMsg(id, entry.value(QStringLiteral("msgtxt")).toString(), exValue(entry, 1),
                    exValue(entry, 2), CircleCategory);
            }
        }
        return true;
    case CardMsg:
        if (attributes >= 3) {
            const int id = _store(table, entry, circleid);
            if (id > 0)
                CircleController::storeCard(id, entry.value(QStringLiteral("msgtxt")).toString(), exValue(entry, 3).toUInt());
        }
        return true;
    // Kinds without a case, such as 4, are not stored but still count for the circle change.
    default:
        return true;
    }
}

// The row unless another import or the live receipt stored it meanwhile: its id, else 0 or -1.
int EkCircleRoamMsgThread::_store(CircleMsgTableModel *table, const QVariantMap &entry, const QString &circleid)
{
    QVariantMap row = entry;
    row.insert(QStringLiteral("read"), m_snapshot.readCircles.contains(circleid) ? 1 : 0);
    return table->addRecvedCircleRoamMsg(row, m_snapshot.ownEkid, m_snapshot.orgId);
}
