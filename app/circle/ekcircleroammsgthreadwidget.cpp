/*
 * Imports a history answer entry by entry on a worker thread, with CircleControllerWidget writing
 * the message rows. startManageRoamMsgThread keeps the answer, run passes it on and
 * manageCircleRoamMsg splits it up; _importEntry sorts the entries by message type and leaves
 * voice, pictures and files to _storeMedia. Location and card rows hang on the id the controller
 * returns, so the message row comes first. An entry refused with false does not move the circle
 * tracking on.
 */
#include "ekcircleroammsgthreadwidget.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "circlecontrollerwidget.h"
#include "circlemsgtablemodel.h"
#include "datamanager.h"
#include "chatrecordrules.h"
#include "mapmsgtablemodel.h"

#include <QUuid>

namespace {

enum { Text = 0, Voice = 1, Picture = 2, FileKind = 3, Location = 5, Card = 6 };
const int CircleCategory = 1;
const int ServerTransfer = 2;

// Value i (from 0) of "ex": map i holds one key, the text of i + 1.
QString extraAt(const QVariantList &extra, int i)
{
    // QList::value gives an invalid QVariant past the end, so a missing element reads as an empty
    // text. i = 2 looks up key "3" in the third map.
    return extra.value(i).toMap().value(QString::number(i + 1)).toString();
}

template <typename Model> Model *table(const char *name)
{
    // The cast is unchecked: Model must be the class kept under that name. A null from getModel
    // stays null, which the callers test.
    return static_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(name)));
}

} // namespace

EkCircleRoamMsgThreadWidget::~EkCircleRoamMsgThreadWidget()
{
    // Blocks until run() returns, as the thread works on this object's members.
    wait();
}

void EkCircleRoamMsgThreadWidget::startManageRoamMsgThread(QVariantMap map)
{
    m_mapRoamMsg = map;
    start();
}

void EkCircleRoamMsgThreadWidget::run()
{
    manageCircleRoamMsg(m_mapRoamMsg);
}

// A circle's refresh is signalled when the entries turn to another circle, and once for the
// circle of the last entry.
void EkCircleRoamMsgThreadWidget::manageCircleRoamMsg(QVariantMap map)
{
    // An absent result reads as 0 and is taken as success.
    if (map.value(QStringLiteral("result")).toInt() != 0)
        return;
    QString current;
    QString previous;
    for (const QVariant &value : map.value(QStringLiteral("msglist")).toList()) {
        const QVariantMap entry = value.toMap();
        current = entry.value(QStringLiteral("roomid")).toString();
        if (!_importEntry(entry, current))
            continue;
        if (previous != current) {
            if (!previous.isEmpty())
                emit sig_updateRelatedModel(previous);
            previous = current;
        }
    }
    // current follows skipped entries too, so an answer whose entries were all stored before still
    // refreshes the circle of its last one.
    if (!current.isEmpty())
        emit sig_updateRelatedModel(current);
}

bool EkCircleRoamMsgThreadWidget::_importEntry(const QVariantMap &entry, const QString &circleid)
{
    auto *messages = table<CircleMsgTableModel>("circlemsg");
    const QUuid guid(entry.value(QStringLiteral("guid")).toString());
    if (!messages || messages->containsMsgId(guid, circleid, -1))
        return false;
    CircleControllerWidget *controller = CircleControllerWidget::getInstance();
    const QVariantList extra = entry.value(QStringLiteral("ex")).toList();
    const QString sender = entry.value(QStringLiteral("fromekid")).toString();
    const int msgtype = entry.value(QStringLiteral("msgtype")).toInt();
    switch (msgtype) {
    case Text:
        controller->addRecvedCircleRoamMsg(entry);
        break;
    case Voice:
    case Picture:
    case FileKind:
        // Returns false, unlike the too short location and card entries below, which store nothing
        // but still return true.
        if (sender == DataManager::getInstance()->myselfText() || extra.size() < 4)
            return false;
        _storeMedia(entry, circleid, sender, msgtype);
        break;
    case Location:
        if (extra.size() >= 2) {
            const int id = controller->addRecvedCircleRoamMsg(entry);
            auto *maps = table<MapMsgTableModel>("mapmsg");
            if (id > 0 && maps) {
                maps->addMapMsg(id, entry.value(QStringLiteral("msgtxt")).toString(), extraAt(extra, 0),
                    extraAt(extra, 1), CircleCategory);
            }
        }
        break;
    case Card:
        if (extra.size() >= 3) {
            const int id = controller->addRecvedCircleRoamMsg(entry);
            auto *cards = table<CardMsgTableModel>("cardmsg");
            if (id > 0 && cards) {
                cards->addCardMsg(ChatRecordRules::receivedCard(entry.value(QStringLiteral("msgtxt")).toString(),
                                      extraAt(extra, 2)),
                    id, CircleCategory);
            }
        }
        break;
    default:
        break;
    }
    return true;
}

// A file is imported when it went through the file server (its sixth value 2) or says nothing.
void EkCircleRoamMsgThreadWidget::_storeMedia(
    const QVariantMap &entry, const QString &circleid, const QString &sender, int msgtype)
{
    const QVariantList extra = entry.value(QStringLiteral("ex")).toList();
    // extraAt counts from 0, so index 5 is the sixth value: "1" stops the file here, while a list
    // of five passes untested.
    if (msgtype == FileKind && extra.size() >= 6 && extraAt(extra, 5).toInt() != ServerTransfer)
        return;
    const int id = CircleControllerWidget::getInstance()->addRecvedCircleRoamMsg(entry);
    // No signal without a new row, since the id is what ties the receiver's work to the stored
    // message.
    if (id > 0)
        emit sig_getRoamFileMsg(circleid, sender, msgtype, entry, id);
}
