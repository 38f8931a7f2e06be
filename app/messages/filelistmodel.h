#pragma once

#include "file.h"

#include <QAbstractListModel>
#include <QList>

#include <functional>
#include <initializer_list>

// The transfer list beside a conversation or a shared space; owns its items.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        TransIdRole = Qt::UserRole + 1,
        MsgIdRole,
        SendRole,
        FilePathRole,
        LocalNameRole,
        RemoteNameRole,
        CreateDateRole,
        SuffixRole,
        TotalSizeRole,
        DoneSizeRole,
        SpeedRole,
        ProgressRole,
        ExtraRole,
        ShareTypeRole,
        ShareListRole,
        EditTypeRole,
        SharePathRole,
        FileTranTypeRole,
        ClickBtnRole,
        DownloadTypeRole,
        ItemTypeIsDirRole,
        ImageTypeRole,
        UuidRole,
        AudioSecondRole,
        TransferResultRole,
        // Whether the row may go over to the file server ("转离线传"): a file (not a folder, for
        // which the library sends nothing once switched) sent directly.
        OfflineSwitchRole,
    };

    FileListModel(const QString &id, unsigned char kind, QObject *parent = nullptr);
    ~FileListModel() override;

    // The conversation (peer, circle, space) and the kind (1 voice, 2 picture, 3 file).
    QString id() const { return m_id; }
    unsigned char kind() const { return m_kind; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes ownership; an item whose message id was added before is destroyed instead.
    void addFile(File *file);
    void removeFile(const QModelIndex &index);
    void refresh();

    QModelIndex modelIndexById(int transid);
    QModelIndex modelIndexByUuid(const QString &uuid);
    bool findFile(int msgid);
    // The row of the record's file; -1 when it is not listed (any more).
    Q_INVOKABLE int indexByMsgId(int msgid);
    bool isContainsMessage(const QString &uuid);
    bool isContainTransferId(unsigned int transid);
    // The list among the given ones that holds the transfer; none for id 0.
    static FileListModel *holdingTransfer(std::initializer_list<const QList<FileListModel *> *> lists, unsigned id);
    // Whether any of the lists holds a file.
    static bool anyListed(const QList<FileListModel *> &lists);
    // Whether any of the lists holds a file going out or one the user took: a received offer not
    // taken yet moves nothing.
    static bool anyTaken(const QList<FileListModel *> &lists);
    // A received offer the user has not taken; with throughServer, only one the file server keeps
    // (it waits there whatever this client does).
    bool isOfferNotTaken(int row, bool throughServer) const;
    // Lets go of the rows of such offers as the session ends: their records stay as they are, and
    // the chat lists them again when it opens.
    void dropOffersNotTaken(bool throughServer);
    static bool offersOfflineSwitch(const QModelIndex &row);
    // Transferred over total bytes with three decimals; a transfer of nothing is complete.
    static QString progressText(quint64 transferred, quint64 total);
    // The speed column while a transfer waits for a slot, and while it connects.
    static QString queuedText();
    // Under a folder's row in the send lists, kept in its extra map: what the folder leaves out.
    static const QString LeftOutKey;
    static QString leftOutText(int count);
    // The sender's notice of a folder sent without the entries that changed after it was listed;
    // with sent false the receiver's notice of such a folder.
    static QString changedEntriesText(const QString &folder, int count, bool sent = true);
    // Whether a notice is one of those: a folder that went or came without some of its entries.
    static bool isChangedEntriesText(const QString &notice);
    static QString connectingText();
    // A negative placeholder message id that no item was ever added with.
    int createInitailMsgId();
    // kind 0 a one-to-one record's sender, 1 a circle message's; empty otherwise.
    QString getSenderNameByMsgId(int msgid, int kind);

signals:
    void sigRemoveFile(int nMsgId);

private:
    int rowOf(const std::function<bool(const File *)> &test) const;
    // Unknown roles store nothing.
    static void setField(File *file, int role, const QVariant &value);

    QString m_id;
    unsigned char m_kind;
    QList<File *> m_files;
    QList<int> m_msgIds;
};
