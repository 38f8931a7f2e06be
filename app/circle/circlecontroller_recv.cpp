/*
 * Takes in circle messages pushed by the service, and attachments from the history, which share
 * the same storing path. A live message is first stored, then acknowledged, then its attachment,
 * map position or card is saved under the new row id, and last the lists, chat window and tray are
 * told. That row id links the side tables to the message. Downloads that start here are entered in
 * m_mapTransModel under their transfer id, together with the list that shows them.
 */
#include "chatrecordrules.h"
#include "circlecontroller.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "circlemention.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "circletablemodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekcard.h"
#include "ekcircle.h"
#include "ekfiletrans.h"
#include "file.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mapmsgtablemodel.h"
#include "mediamsgcontent.h"
#include "mediareceiverule.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>
#include <QWindow>

using EKSDK_NAMESPACE::EkCard;
using EKSDK_NAMESPACE::EkCircle;
using EKSDK_NAMESPACE::EkCircleMessageArgs;
using EKSDK_NAMESPACE::EkContact;
using R = CircleMsgTableModel;

namespace {

const int CircleCategory = 1;
const int NotTransferred = -1;

// The cast is unchecked, so Model must be the class registered under that table name. A missing
// model comes back as null, which callers test for.
template <typename Model> Model *registered(const char *table)
{
    // The registry holds the model of that table's class under its name.
    return static_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(table)));
}

} // namespace

// The duplicate test and the insert are one step; the receipt follows the stored row, and a
// message already stored is only acknowledged again.
void CircleController::slot_onRecvCircleMsg(const EkCircleMessageArgs &args)
{
    const QString circleid = QString::number(args.circleid);
    const QString sendekid = QString::number(args.senderEkid);
    const QUuid guid(args.uuid);
    // A negative id means the message was not stored, for instance without a table, and then no
    // receipt goes out. 0 means it was stored before, and a positive value is the id of the new
    // row.
    const int id = addRecvedCircleMsg(args);
    if (id < 0)
        return;
    sendCircleMsgReply(circleid, args.msgid, guid, sendekid);
    if (id == 0)
        return;
    // Each type needs a minimum number of extra entries, checked before they are read by position.
    // With fewer, the side record is skipped, but the message itself stays stored and is still
    // announced.
    switch (args.type) {
    case 1:
    case 2:
    case 3:
        if (args.extraList.size() >= 4)
            _storeAttachment(circleid, id, args);
        break;
    case 5:
        if (args.extraList.size() >= 2) {
            if (auto *maps = registered<MapMsgTableModel>("mapmsg"))
                maps->addMapMsg(id, args.msg, args.extraList.at(0), args.extraList.at(1), CircleCategory);
        }
        break;
    case 6:
        if (args.extraList.size() >= 3)
            storeCard(id, args.msg, args.extraList.at(2).toUInt());
        break;
    default:
        break;
    }
    _refreshRecentList();
    updateMsgModel(circleid, 0);
    _alert(circleid, id, args);
}

QObject *CircleController::_chatWindow(const QString &circleid) const
{
    WindowManager *windows = WindowController::getInstance()->getCircleChatWindowManager();
    // The window manager files circle windows under the key name "ekid", although the value is a
    // circle id.
    const QString key = windows->getKey(QVariantMap { { QStringLiteral("ekid"), circleid } });
    return windows->contains(key) ? windows->get(key) : nullptr;
}

bool CircleController::_chatWindowActive(QObject *window) const
{
    return ChatRecordRules::conversationShown(window);
}

// Without an open window only the tray blinks. With one, the item is updated first, and attention
// is drawn only if the conversation is not being shown.
void CircleController::_alert(const QString &circleid, int id, const EkCircleMessageArgs &args)
{
    CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
    QObject *window = _chatWindow(circleid);
    if (!window) {
        if (tray)
            tray->startGlitterIcon();
        return;
    }
    emit _chatModel(circleid)->sigUpdateItem(QUuid(args.uuid).toString());
    if (args.type == 0) {
        const QVariantMap stored = getCircleMsgById(id);
        if (!stored.value(QStringLiteral("atread"), false).toBool())
            emit atCircleUser(QVariantMap { { QStringLiteral("circleid"), circleid } });
    }
    if (_chatWindowActive(window))
        return;
    // The chat window may be a QWidget or a QWindow, and each has its own alert call. The widget's
    // lasts 3000 milliseconds; 0 for the QWindow means until it becomes active.
    if (auto *widget = qobject_cast<QWidget *>(window)) {
        if (tray)
            tray->startGlitterIcon();
        QApplication::alert(widget, 3000);
    } else if (auto *qwindow = qobject_cast<QWindow *>(window)) {
        qwindow->alert(0);
    }
}

int CircleController::addRecvedCircleMsg(const EkCircleMessageArgs &args)
{
    CircleMsgTableModel *table = registered<CircleMsgTableModel>("circlemsg");
    if (!table)
        return -1;
    const QString circleid = QString::number(args.circleid);
    const QUuid guid(args.uuid);
    QObject *window = _chatWindow(circleid);
    // Same rule as for the history: the widget interface counts a message as read only in an
    // active window, the other one in any open window.
    const bool read = Utils::getInstance()->widgetInterface() ? window && _chatWindowActive(window) : window != nullptr;
    QString orgid;
    // The circle's own organisation takes precedence; the current one is used only when the circle
    // is not stored or carries none.
    if (auto *circleTable = registered<CircleTableModel>("circle"))
        orgid = circleTable->getCircleFromLocal(circleid).value(QStringLiteral("orgid")).toString();
    if (orgid.isEmpty())
        orgid = DataManager::getInstance()->orgId();
    QString text = args.msg;
    // The row shows a caption built from the first extra entry instead of the raw card text.
    // args.msg stays unchanged, as storeCard parses it later.
    if (args.type == 6)
        text = QStringLiteral("[%1的名片]").arg(args.extraList.value(0));
    QMap<int, QVariant> row { { R::LoginEkidRole, DataManager::getInstance()->myselfText() },
        { R::MsgIdRole, args.uuid }, { R::SendRole, 0 }, { R::ReadRole, read ? 1 : 0 }, { R::CircleIdRole, circleid },
        { R::EkidRole, QString::number(args.senderEkid) }, { R::MsgRole, text }, { R::DatetimeRole, args.time },
        { R::MsgStateRole, args.type == 3 ? -1 : 1 }, { R::MsgTypeRole, args.type },
        { R::OrgIdRole, orgid.isNull() ? QStringLiteral("") : orgid }, { R::NoDisplayRole, 0 } };
    // A text with a mention list starts with its mention unread (0) only if the user's own account
    // is in that list; for a mention of others it is 1 from the start.
    if (args.type == 0 && !args.extraList.isEmpty()) {
        row.insert(R::AtUserListRole, args.extraList.first());
        row.insert(R::AtReadRole, CircleMention::mentions(args.extraList.first(), DataManager::getInstance()->myselfText()) ? 0 : 1);
    }
    const int id = table->insertUnlessStored(row, guid, circleid, 0);
    // Only a new row is added to the chat model. A repeated message yields 0 and must not appear
    // twice.
    if (id > 0)
        emit _chatModel(circleid)->sigAddItemToList(args.uuid, -1);
    return id;
}

void CircleController::sendCircleMsgReply(QString circleid, int msgid, QUuid guid, QString sendekid)
{
    EkCircle::getInstance()->sendCircleMsgReply(
        QVariantMap { { QStringLiteral("circleid"), circleid }, { QStringLiteral("msgid"), msgid },
            { QStringLiteral("guid"), guid }, { QStringLiteral("sendekid"), sendekid } });
}

// Voice clips and picture thumbnails are fetched at once (three at a time per circle); a file
// offer is only listed. Where each lands and its name follow the receive rule of the chats.
void CircleController::_storeAttachment(const QString &circleid, int id, const EkCircleMessageArgs &args)
{
    // If the content cannot be read, nothing is listed or fetched, and the message row stays
    // without a file.
    MediaMsgContent content;
    if (!MediaMsgContent::read(args.msg, args.extraList, &content))
        return;
    const int type = args.type;
    const QString guid = QUuid(args.uuid).toString();
    const uint seconds = type == 1 ? content.seconds : 0;
    const QVariantMap transferExtra { { QStringLiteral("msgid"), args.msgid }, { QStringLiteral("guid"), QUuid(args.uuid) },
        { QStringLiteral("ekid"), QString::number(args.senderEkid) }, { QStringLiteral("second"), QString::number(seconds) } };
    auto *list = static_cast<FileListModel *>(getFileModel(circleid, type));
    auto *files = registered<FileMsgTableModel>("filemsg");
    const QString name = MediaReceiveRule::listedName(content);
    QString mainPath;
    // listedPath is what the chat shows and mainPath is the full file. They differ only for
    // pictures, where the thumbnail is listed and downloaded while the picture itself is not
    // fetched here.
    QString listedPath;
    int transid = -1;
    if (type == 3) {
        mainPath = MediaReceiveRule::offeredPath(content);
        listedPath = mainPath;
    } else if (type == 1) {
        mainPath = MediaReceiveRule::mediaPath(args.uuid, content);
        listedPath = mainPath;
        // The lambda captures local variables by reference, so it is valid only until this method
        // returns.
        transid = _admitTransfer(m_mapMediaQueue, circleid, id,
            [&] { return m_pFileTrans->downloadFile(false, content.remoteName, mainPath, guid, 2,
                      MediaReceiveRule::heldSize(content)); });
    } else {
        mainPath = MediaReceiveRule::mediaPath(args.uuid, content);
        listedPath = MediaReceiveRule::thumbnailPath(args.uuid, content);
        transid = _admitTransfer(m_mapMediaQueue, circleid, id, [&] {
            return m_pFileTrans->downloadFile(false, MediaReceiveRule::thumbnailRemote(content), listedPath, guid, 2,
                MediaReceiveRule::thumbnailHeldSize(content));
        });
    }
    const QString listedUrl = QUrl::fromLocalFile(listedPath).toString();
    if (files) {
        // A picture gets two rows under the same message id: the thumbnail, with a last argument
        // of 1, and then the full picture with 0. Voice clips and files get only the second row.
        // The rows hold NotTransferred even while a download runs; the live transfer id is kept in
        // the File object.
        if (type == 2) {
            files->addFileMsg(name, content.sizeText, content.createDate, content.suffix, listedUrl, id, CircleCategory,
                0, 2, NotTransferred, 1);
        }
        files->addFileMsg(name, content.sizeText, content.createDate, content.suffix,
            QUrl::fromLocalFile(mainPath).toString(), id, CircleCategory, int(seconds), 2, NotTransferred, 0);
    }
    auto *file = new File(transid, id, false, listedUrl, name, content.remoteName, content.createDate, content.suffix,
        content.sizeText, 2, transferExtra, QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"), false,
        QString(), 0, -1);
    if (type == 2)
        file->setImageType(1);
    // The file has to be in the list before the end of this method, where a refused transfer is
    // looked up by its message id.
    list->addFile(file);
    if (type == 3)
        emit openFileTransView(circleid);
    // Three outcomes: 0 or more is a running transfer and is registered, -1 leaves the item listed
    // without one, as for a file offer, and any other negative value, such as -2, marks the item
    // as failed.
    if (transid >= 0)
        m_mapTransModel.insert(transid, TRANS_MODEL_INFO { type, list });
    else if (transid != -1)
        _failRefused(list, list->indexByMsgId(id));
}

// The stored card carries account number 0 and the default contact's phone.
void CircleController::storeCard(int id, const QString &text, uint ekid)
{
    EkCard card;
    card.parseString(text, ekid, QStringLiteral(":"));
    // The phone is taken before card.phones is replaced, because the assignment drops the parsed
    // contacts.
    const QString phone = card.getDefaultContact().phone;
    EkContact contact;
    contact.ekid = 0;
    contact.phone = phone;
    contact.status = 2;
    card.phones = { contact };
    if (auto *cards = registered<CardMsgTableModel>("cardmsg"))
        cards->addCardMsg(card, id, CircleCategory);
}

// A voice clip, picture or file of the history is listed and fetched as a live one.
void CircleController::slot_onGetRoamFileMsg(QString strCircleId, QString ekidstr, int msgtype, QVariantMap map, int id)
{
    // Rebuilds the arguments of a live message from the history entry. The row id comes from the
    // caller, so no message is inserted here.
    EkCircleMessageArgs args;
    args.circleid = strCircleId.toUInt();
    // The round trip through QUuid gives the guid its canonical form with braces, whatever
    // accepted spelling the history uses.
    args.uuid = QUuid(map.value(QStringLiteral("guid")).toString()).toString();
    args.msg = map.value(QStringLiteral("msgtxt")).toString();
    args.type = uchar(msgtype);
    args.senderEkid = ekidstr.toUInt();
    // The extra entries are read by position later, so an empty element still adds an empty
    // string. Four elements with the second one empty give a list of four, and the third keeps its
    // place.
    for (const QVariant &element : map.value(QStringLiteral("ex")).toList()) {
        const QVariantMap attribute = element.toMap();
        args.extraList << (attribute.isEmpty() ? QString() : attribute.first().toString());
    }
    if (args.extraList.size() >= 4)
        _storeAttachment(strCircleId, id, args);
}
