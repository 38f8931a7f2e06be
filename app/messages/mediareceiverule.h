#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

class MediaMsgContent;
class MsgRecordTableModel;

// What the chat and circle controllers of both interfaces decide alike when a peer's file,
// picture or voice clip arrives: which of the user's records a peer's file control may touch,
// where a received file lands and under which name. The twins differ only in what they show.
class MediaReceiveRule
{
public:
    // Which record a peer's file control (message kind 31) may touch, by its code: 0 a file the
    // peer sent (7 the sender cancelled, 26 it went to the file server), 1 a file sent to the peer
    // (8 the peer cancelled receiving), -1 none.
    static int controlledDirection(int code);
    // The msgrecord id of the file record the control of that peer names: only a record of the
    // conversation with the sender, of this account and organisation, in the direction its code
    // allows; -1 when there is none.
    static int controlledRecord(MsgRecordTableModel *records, const QString &peer, const QString &fileUuid, int code);

    // A file record's state as its bubble shows it: a refusal of the file server (11-14, 16) is a
    // failed send (5) or receive (6) like any other.
    static int shownFileState(int filestate, bool own);
    // What a file record's bubble offers to try again, alike in both interfaces: 0 nothing, 1
    // nothing and no 打开 (a direct receive that ended: the sender's offer is gone, nobody would
    // send again), 2 重新接收 through the file server, 3 重新发送 directly, 4 重新发送 through
    // the file server.
    static int retryKind(int filestate, int fileTranType, bool own);

    // The name a received file, picture or clip is listed and stored under.
    static QString listedName(const MediaMsgContent &content);
    // Whether an offer is of a folder: only a direct transfer carries one, and the sender's upload
    // names a folder by its own name where it names a file by the digest of its content.
    static bool offersFolder(const MediaMsgContent &content);
    // Whether a stored file record is of a folder: a folder on disk at its stored path (a local
    // path or a file URL), or one offered so (its record's text names it as its attachment does).
    static bool storedFolder(const QString &recordText, const QString &localName, int fileTranType, const QString &storedPath);
    // Where an offered file is listed until the user takes it: its name in the download folder.
    static QString offeredPath(const MediaMsgContent &content);
    // A voice clip or full picture, and a picture's thumbnail, in the cache: named after the
    // message's uuid, at a name no file holds yet, so a peer's names never reach another file.
    static QString mediaPath(const QString &msgUuid, const MediaMsgContent &content);
    static QString thumbnailPath(const QString &msgUuid, const MediaMsgContent &content);
    // The file server's name of a picture's thumbnail.
    static QString thumbnailRemote(const MediaMsgContent &content);
    // The size text a download of the message's file, voice clip or full picture is held to: the
    // size its message named (none when it names none, so that such a download is refused).
    static QString heldSize(const MediaMsgContent &content);
    // The same for a picture's thumbnail, which the file server makes: at most the picture's
    // size, or what the thumbnail of a small picture can take when that is more.
    static QString thumbnailHeldSize(const MediaMsgContent &content);
    // The place a file the user takes is meant for: the chosen place, else its listed name in the
    // download folder (empty without one).
    static QUrl takenPlace(const QUrl &chosen, const QString &listedName);
    // Where such a file lands: that place, never over an existing file.
    static QUrl takenTarget(const QUrl &chosen, const QString &listedName);
    // url, or the first free "(1)", "(2)"... name beside it when a file holds it.
    static QUrl freeUrl(const QUrl &url);

    // A stored file, picture or clip received again (重新接收, a picture's retry, the viewer's full
    // picture, a thumbnail's fallback), one-to-one (msgrecord) or in a circle (circlemsg): its
    // attachment row goes back to not transferred; its record shows where it stands, at the time
    // it has, the time the sender's side shows too. A received record is in the state of one
    // whose data is on its way, so that its bubble follows the transfer; the user's own keeps its
    // delivery state.
    static QMap<int, QVariant> attachmentReceivedAgain();
    template <typename RecordTable>
    static QMap<int, QVariant> recordReceivedAgain(bool own)
    {
        QMap<int, QVariant> record { { RecordTable::NoDisplayRole, 0 } };
        if (!own)
            record.insert(RecordTable::MsgStateRole, ReceivedState);
        return record;
    }

private:
    static const int ReceivedState = 1;
};
