/*
 * Holds the rules for one-to-one chat records: what is stored for a message, how a receipt changes
 * it, and when it counts as read. A received message passes through receiverOf() and
 * receivedContent() into a new row. A sent one is inserted by storeSent(), and receiptChanges()
 * later works out its new values without writing them. Both ways of storing hold the database
 * mutex across the duplicate check and the insert, so no other writer that takes it can come
 * between the two.
 */
#include "chatmsgtype.h"
#include "chatrecordrules.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekutils.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "orgarchcontroller.h"
#include "receiveburst.h"
#include "utils.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QWidget>
#include <QWindow>

namespace {

using R = MsgRecordTableModel;

const int MaxDeviceName = 20;
// An unknown colleague's details are asked for again after this long at the soonest.
const qint64 DetailsAskedAgainMs = 30000;

const int NotSentStatus = 6;
const int TimedOutState = 7;

// How far a sent record got: not yet out, taken by the server, taken by the peer, read.
int deliveryRank(int state, int sign)
{
    // Sign 2 counts as read only together with state 1; state 9 with sign 2 still ranks 2.
    if (state == 1 && sign == 2)
        return 3;
    if (state == 1 || state == 9)
        return 2;
    // States 0, 6 and 7 all rank 0, so a later status can still replace them, except 6 after 7,
    // which receiptChanges() refuses.
    return state == 2 || state == 4 ? 1 : 0;
}

} // namespace

int ChatRecordRules::storeReceived(const EKSDK_NAMESPACE::EkMessageArgs &args, bool read)
{
    // The receiver's details are gathered here, before the other overload takes the database
    // mutex.
    return storeReceived(args, read, receiverOf(args));
}

ChatRecordRules::Receiver ChatRecordRules::receiverOf(const EKSDK_NAMESPACE::EkMessageArgs &args)
{
    return { DataManager::getInstance()->getMyself()->ekid, MessageStore::orgId(),
        ReceiveBurst::getInstance()->employeeName(ekidText(args.contact.ekid)) };
}

int ChatRecordRules::storeReceived(const EKSDK_NAMESPACE::EkMessageArgs &args, bool read, const Receiver &receiver)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    if (!records)
        return Failed;
    const QString peer = ekidText(args.contact.ekid);
    QMutexLocker writer(&CDatabase::getInstance()->m_mutex);
    // The 0 goes with the false written to SendRole below, as the 1 in storeSent() goes with true.
    if (records->containsMsgId(args.uuid, peer, 0, receiver.own.toString(), receiver.org))
        return Duplicate;
    // The ids go in crosswise: MsgIdRole takes args.uuid, the id the duplicate check uses, and
    // UuidRole takes args.msgid, which isOwnEcho() reads as the sending device. A file starts in
    // state -1, anything else in state 1.
    const int id = records->insertWithNewId({ { R::LoginEkidRole, receiver.own }, { R::MsgTypeRole, args.type },
        { R::MsgIdRole, args.uuid.toString() }, { R::SendRole, false }, { R::ReadRole, read }, { R::EkidRole, peer },
        { R::NameRole, receiver.peerName }, { R::ContentRole, receivedContent(args.type, args.msg, receiver.peerName) },
        { R::DatetimeRole, args.sendDate }, { R::MsgStateRole, args.type == ChatMsgType::File ? -1 : 1 },
        { R::OrgIdRole, receiver.org }, { R::NoDisplayRole, 0 }, { R::UuidRole, args.msgid }, { R::SignRole, args.sign } });
    return id > 0 ? id : Failed;
}

int ChatRecordRules::storeSent(const QString &content, const QString &peer, const QUuid &uuid, int msgtype,
    int msgstate, bool read, int sign)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    if (!records)
        return Failed;
    const QString peerName = MessageStore::employeeName(peer);
    QMutexLocker writer(&CDatabase::getInstance()->m_mutex);
    // A uuid already stored for this peer gives Failed here, not Duplicate as in storeReceived().
    if (records->containsMsgId(uuid, peer, 1))
        return Failed;
    // For a shake the given content is ignored and a fixed text stored.
    const int id = records->insertWithNewId({ { R::LoginEkidRole, DataManager::getInstance()->getMyself()->ekid },
        { R::MsgTypeRole, msgtype }, { R::MsgIdRole, uuid.toString() }, { R::SendRole, true }, { R::ReadRole, read },
        { R::EkidRole, peer }, { R::NameRole, peerName },
        { R::ContentRole, msgtype == ChatMsgType::Shake ? QStringLiteral("[您发了抖动窗口]") : content },
        { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, msgstate },
        { R::OrgIdRole, MessageStore::orgId() }, { R::NoDisplayRole, 0 }, { R::SignRole, sign } });
    return id > 0 ? id : Failed;
}

QMap<int, QVariant> ChatRecordRules::receiptChanges(
    int status, double reportTime, bool stateFollows, int state, int sign)
{
    // Status 10 is the read report and ranks 3 directly, since deliveryRank() would need a sign to
    // get there. A receipt of lower rank than the record is dropped: at state 1 (rank 2) a late
    // status 2 (rank 1) changes nothing. Equal rank passes.
    const int reached = status == 10 ? 3 : deliveryRank(status, 0);
    if (reached < deliveryRank(state, sign))
        return {};
    // The library gives up on a message after its last resend; a record the lost connection
    // already timed out keeps what the user saw.
    if (status == NotSentStatus && state == TimedOutState)
        return {};
    QMap<int, QVariant> values;
    // Without stateFollows the state stays as it is, but the time and the read mark below may
    // still change.
    if (stateFollows)
        values.insert(R::MsgStateRole, status);
    // The service's time of the message, which its receiver is given too.
    if (status == 2 || status == 4)
        values.insert(R::DatetimeRole, EKSDK_NAMESPACE::EkUtils::doubleToDateTime(reportTime));
    // Has to follow the stateFollows step, because it replaces the 10 stored there with state 1.
    // Together with sign 2 that is the pair deliveryRank() ranks as read.
    if (status == 10) {
        values.insert(R::MsgStateRole, 1);
        values.insert(R::SignRole, 2);
    }
    return values;
}

bool ChatRecordRules::readOnArrival(int msgtype, bool paneShowing)
{
    // A shake or a remote-control message counts as read even while the pane is hidden.
    return msgtype == ChatMsgType::Shake || msgtype == ChatMsgType::RemoteControl || paneShowing;
}

bool ChatRecordRules::conversationShown(const QObject *pane)
{
    // The minimised state belongs to the top-level window, so the widget's window() is asked. A
    // null pane, or one that is neither widget nor window, counts as not shown.
    if (const auto *widget = qobject_cast<const QWidget *>(pane))
        return widget->isVisible() && !widget->window()->isMinimized();
    if (const auto *window = qobject_cast<const QWindow *>(pane))
        return window->isVisible() && window->visibility() != QWindow::Minimized;
    return false;
}

QString ChatRecordRules::receivedContent(int msgtype, const QString &text, const QString &peerName)
{
    // The text before the first colon is taken as the name: "A:B:C" becomes [A的名片]. Text without a
    // colon is used whole.
    if (isCard(msgtype))
        return QStringLiteral("[%1的名片]").arg(text.section(QLatin1Char(':'), 0, 0));
    if (msgtype == ChatMsgType::Shake)
        return QStringLiteral("[%1发来抖动窗口]").arg(peerName);
    return text;
}

bool ChatRecordRules::isCard(int msgtype)
{
    // These are Card and LegacyCard of ChatMsgType. CircleCard (6) and ExchangeCard (10) do not
    // count, so receivedContent() returns their text unchanged.
    return msgtype == 255 || msgtype == -1;
}

QString ChatRecordRules::ekidText(quint32 ekid)
{
    // An ekid of 0 means no account and becomes an empty text, never "0".
    return ekid == 0 ? QString() : QString::number(ekid);
}

// The size has to be at least 1, or the loop would not advance. With size 3, "ab" followed by a
// surrogate pair gives "ab" and then the pair. At size 1 a pair is split, because shortening the
// piece to nothing would stop the progress.
QStringList ChatRecordRules::textPieces(const QString &text, int size)
{
    QStringList pieces;
    int from = 0;
    while (from < text.size()) {
        int length = qMin(size, text.size() - from);
        // A piece that would end between the two halves of a surrogate pair ends before it.
        if (length > 1 && from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
            --length;
        pieces << text.mid(from, length);
        from += length;
    }
    return pieces;
}

QString ChatRecordRules::markedWithDevice(const QString &text, const QString &deviceName)
{
    // A name of 25 characters keeps its first 20 and gains three dots; one of exactly 20 stays
    // whole.
    const QString name
        = deviceName.size() > MaxDeviceName ? deviceName.left(MaxDeviceName) + QStringLiteral("...") : deviceName;
    return text + QStringLiteral(" [来自%1]").arg(name);
}

bool ChatRecordRules::isOwnEcho(const EKSDK_NAMESPACE::EkMessageArgs &args)
{
    // The account alone does not settle it: the user's message from another device has the same
    // ekid but is no echo.
    if (ekidText(args.contact.ekid) != MessageStore::ownEkid())
        return false;
    const QUuid device(args.msgid);
    // Text that is no uuid parses to a null QUuid; without the null test, two such ids would
    // compare equal.
    return !device.isNull() && device == QUuid(Utils::getInstance()->getLocalUuid());
}

EKSDK_NAMESPACE::EkMessageArgs ChatRecordRules::localNotice(const QString &peer, const QString &text)
{
    EKSDK_NAMESPACE::EkMessageArgs notice;
    notice.contact = EKSDK_NAMESPACE::EkContact(peer.toUInt());
    // A fresh id for each notice keeps storeReceived() from taking a repeated text for a
    // duplicate.
    notice.uuid = QUuid::createUuid();
    notice.type = ChatMsgType::DownloadedNotice;
    notice.msg = text;
    notice.sendDate = QDateTime::currentDateTime();
    return notice;
}

EKSDK_NAMESPACE::EkCard ChatRecordRules::receivedCard(const QString &text, const QString &peer)
{
    EKSDK_NAMESPACE::EkCard card;
    card.parseString(text, peer.toUInt(), QStringLiteral(":"));
    // Copied out before the list is replaced; the card keeps just this first number, or an empty
    // one if it had none.
    const QString phone = card.phones.isEmpty() ? QString() : card.phones.first().phone;
    card.phones = { EKSDK_NAMESPACE::EkContact(0, phone, 2) };
    return card;
}

QString ChatRecordRules::senderName(const QString &peer)
{
    const QString name = ReceiveBurst::getInstance()->employeeName(peer);
    // The order of the tests matters, since detailsDue() records the request as made and may run
    // only when the name is missing. The name is not read again afterwards, so this call still
    // returns it empty.
    if (name.isEmpty() && detailsDue(peer))
        OrgArchController::getInstance()->getEmpInfo(QVariantMap { { QStringLiteral("getekid"), peer } });
    return name;
}

// Asked for again only after a while: a backlog of thousands from a colleague not in the directory
// yet asked for his details with each message, and each answer refreshed the conversation lists.
bool ChatRecordRules::detailsDue(const QString &peer)
{
    static QMutex mutex;
    static QHash<QString, qint64> asked;
    // Organisation and account are part of the key, so after a change of either the same peer can
    // be asked for at once.
    const QString key = MessageStore::orgId() + QLatin1Char('/') + MessageStore::ownEkid() + QLatin1Char('/') + peer;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker locker(&mutex);
    const auto last = asked.constFind(key);
    // Asked at 0 ms, a peer is refused at 29999 and due again at 30000. A refusal leaves the
    // stored time alone, so frequent calls do not prolong the wait.
    if (last != asked.constEnd() && now - *last < DetailsAskedAgainMs)
        return false;
    asked.insert(key, now);
    return true;
}

ChatRecordRules::GroupMessage ChatRecordRules::groupMessage(const QVariant &map)
{
    // Missing keys do not fail: they give empty texts, a null msgid and type 0, which is Text.
    const QVariantMap values = map.toMap();
    GroupMessage message;
    message.content = values.value(QStringLiteral("msgcontent")).toString();
    message.type = values.value(QStringLiteral("msgtype")).toInt();
    message.extra = values.value(QStringLiteral("extralist")).toStringList();
    message.msgid = QUuid(values.value(QStringLiteral("msgid")).toString());
    message.device = values.value(QStringLiteral("uuid")).toString();
    return message;
}

QVariantMap ChatRecordRules::prepareResend(int id)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    if (!records)
        return {};
    // A call record is no message: its state holds the call's kind.
    if (records->getMsgRecordById(id).value(QStringLiteral("msgtype")).toInt() == ChatMsgType::CallRecord)
        return {};
    // State 0 ranks lowest in deliveryRank(), so the receipts of the new attempt are accepted
    // again.
    records->updateOneRow(
        { { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, 0 } }, { { R::IdRole, id } });
    // Read again after the update, so that the returned map carries the new time and state.
    return records->getMsgRecordById(id);
}
