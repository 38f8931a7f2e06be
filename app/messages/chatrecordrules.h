#pragma once

#include "ekcard.h"
#include "ekmessageargs.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

class QObject;

// How a one-to-one message becomes a msgrecord row, for the chat controllers of both interfaces:
// received messages, the user's own sent ones, and the texts derived from them. Each store runs
// its duplicate test and its insert under the database's writer lock, so a message that arrives
// twice at once (live and from an import thread) is stored once. Any thread.
class ChatRecordRules
{
public:
    // What storeReceived returns besides a row id.
    enum { Failed = -1, Duplicate = -2 };

    // A received message as a record (content by its type, msgstate -1 for a file, 1 otherwise);
    // Duplicate when a received record of that peer already has its uuid.
    static int storeReceived(const EKSDK_NAMESPACE::EkMessageArgs &args, bool read);
    // Who a received message is stored for, as the session stood when it came: the logged-in
    // account, the organisation and the sender's name.
    struct Receiver
    {
        QVariant own;
        QString org;
        QString peerName;
    };
    static Receiver receiverOf(const EKSDK_NAMESPACE::EkMessageArgs &args);
    static int storeReceived(const EKSDK_NAMESPACE::EkMessageArgs &args, bool read, const Receiver &receiver);
    // A sent record in state msgstate; Failed when a sent record of that peer already has the uuid
    // or the insert failed.
    static int storeSent(const QString &content, const QString &peer, const QUuid &uuid, int msgtype, int msgstate,
        bool read, int sign);

    // The columns (msgrecord table roles) a delivery report of the library (status code, report
    // time as a day number) sets on a sent record now in msgstate state with receipt sign; the
    // state follows the status unless the record is an online file transfer. A report never lowers
    // what the record reached: a late server receipt leaves a record the peer acknowledged or read
    // as it is (nothing to set).
    static QMap<int, QVariant> receiptChanges(int status, double reportTime, bool stateFollows, int state, int sign);

    // A received card in its text form; the stored card belongs to nobody's account (account 0,
    // the phone of its first entry).
    static EKSDK_NAMESPACE::EkCard receivedCard(const QString &text, const QString &peer);
    // A colleague's name from the directory; an unknown colleague is asked of the service, for later
    // (once in a while, however many of his messages come meanwhile).
    static QString senderName(const QString &peer);

    // What a group sending hands each recipient's one-to-one send ("msgcontent", "msgtype",
    // "extralist", "msgid", "uuid" of the map).
    struct GroupMessage
    {
        QString content;
        int type = 0;
        QStringList extra;
        QUuid msgid;
        QString device;
    };
    static GroupMessage groupMessage(const QVariant &map);
    // A sent record about to go again: its time now and its state sending; the record (empty when
    // there is none).
    static QVariantMap prepareResend(int id);

    // Window shakes and remote-control commands are read when they arrive; others when the peer's
    // chat pane shows.
    static bool readOnArrival(int msgtype, bool paneShowing);
    // Whether a conversation's pane or window is in sight: shown (in the widget interface the
    // current page of its window) in a window that is shown and not minimised. Whether the window
    // has the keyboard plays no part: what the user can see is read.
    static bool conversationShown(const QObject *pane);
    // The stored text of a received message: cards and shakes get their caption.
    static QString receivedContent(int msgtype, const QString &text, const QString &peerName);
    // Business cards: type 255, and -1 of older clients.
    static bool isCard(int msgtype);
    // An account number in decimal; empty for 0.
    static QString ekidText(quint32 ekid);
    // A text cut into pieces of at most size characters that never part a surrogate pair.
    static QStringList textPieces(const QString &text, int size = 900);
    // A text from the user's other device, marked with that device's name (at most 20 characters).
    static QString markedWithDevice(const QString &text, const QString &deviceName);
    // A message this very computer sent, handed back to it as one of the account's sessions (a
    // note to one of the user's other devices reaches every session of the account): its sent
    // record is all the user sees of it.
    static bool isOwnEcho(const EKSDK_NAMESPACE::EkMessageArgs &args);
    // A line the program writes into the chat with the peer itself (a notice, message type 8), to
    // be stored as received now.
    static EKSDK_NAMESPACE::EkMessageArgs localNotice(const QString &peer, const QString &text);

private:
    // Whether an unknown colleague's details are to be asked for now.
    static bool detailsDue(const QString &peer);
};
