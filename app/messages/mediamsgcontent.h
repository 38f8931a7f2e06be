#pragma once

#include <QString>
#include <QStringList>

// The content of the one-to-one messages that carry a file, a picture or a voice clip (types 1, 2,
// 3: text the remote name, extra list [name, size text, date, suffix, seconds, transfer type]) and
// of the two file notices (8: text the uuid of the file message received; 31: extra list [control
// code, uuid of the file message]). One format for the chat controllers of both interfaces, and the
// rules that keep names from the peer inside the folder they are saved to.
class MediaMsgContent
{
public:
    enum { DirectTransfer = 0, ServerTransfer = 2, SenderCancelled = 7, SwitchedToServer = 26 };

    QString remoteName;
    QString fileName;
    QString sizeText;
    QString createDate;
    QString suffix;
    uint seconds = 0;
    int transferType = ServerTransfer;

    // The extra list of a media message.
    QStringList extraList() const;
    // Reads a media message; false (out untouched) when the extra list has fewer than 4 entries.
    // A missing seconds entry reads 0, a missing transfer type 2.
    static bool read(const QString &text, const QStringList &extra, MediaMsgContent *out);

    // The uuid a downloaded notice names, braced and in lower case as records keep it.
    static QString noticedUuid(const QString &text);
    // The extra list of the notice that a direct transfer of that file message went to the server.
    static QStringList switchedExtra(const QString &fileMsgUuid);
    // The extra list of the notice that the sender ended its sending of that file message.
    static QStringList senderCancelledExtra(const QString &fileMsgUuid);
    // A file-control message: false when its extra list has fewer than 2 entries.
    static bool readFileControl(const QStringList &extra, int *code, QString *fileMsgUuid);

    // A name from a peer or the server as the name of one entry of a folder: its last part without
    // control characters, never empty, "." or ".."; the fallback's when the name leaves none, else
    // "file". The library's one confinement (EkTransferPath), as every name-to-path step uses it.
    static QString confinedName(const QString &name, const QString &fallback = QString());
    // folder, the separator and the confined name, with native separators: always directly inside
    // folder; empty for an empty folder.
    static QString pathInFolder(const QString &folder, const QString &name, const QString &fallback = QString());
    // Where a voice clip or a full picture of that message is kept in the cache: the message's
    // uuid before the name, so two media of one name never share a file.
    static QString cachePath(const QString &cacheFolder, const QString &msgUuid, const QString &name);
    // True when path lies below folder (after resolving "..", links of existing parts followed).
    static bool isInside(const QString &folder, const QString &path);
};
