/*
 * Carries the state of one transfer as plain values, without signals or checks of its own.
 * FileListModel owns the items it is given and turns their fields into roles, reading and writing
 * most of them directly as a friend. A setter called here changes the item silently, so a view
 * learns of it only when the model announces the row, as FileListModel::setData does.
 */
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// One item of a transfer list: a file, folder, picture or voice clip being sent or received.
class File
{
public:
    // The tenth argument tells the two constructors apart: a map here, an int filetrantype in the
    // other. This one sets filetrantype to 2.
    File(int transid, int msgid, bool send, const QString &filepath, const QString &localname,
        const QString &remotename, const QString &createdate, const QString &suffix, const QString &totalsize,
        const QVariantMap &extra, const QString &donesize, const QString &speed, const QString &progress,
        bool clickbtn, const QString &uuid, unsigned int audiosecond, int transferresult);
    File(int transid, int msgid, bool send, const QString &filepath, const QString &localname,
        const QString &remotename, const QString &createdate, const QString &suffix, const QString &totalsize,
        int filetrantype, const QVariantMap &extra, const QString &donesize, const QString &speed,
        const QString &progress, bool clickbtn, const QString &uuid, unsigned int audiosecond, int transferresult);

    int Id() const { return m_transid; }
    void setId(const int &transid) { m_transid = transid; }
    int MsgId() const { return m_msgid; }
    // FileListModel::addFile records the message id in a list of its own, which this setter does
    // not update; set the id before adding the item.
    void setMsgId(const int &msgid) { m_msgid = msgid; }
    bool Send() const { return m_send; }
    void setSend(const bool &send) { m_send = send; }
    QString FilePath() const { return m_filepath; }
    void setFilePath(const QString &filepath) { m_filepath = filepath; }
    QString LocalName() const { return m_localname; }
    void setLocalName(const QString &localname) { m_localname = localname; }
    QString RemoteName() const { return m_remotename; }
    void setRemoteName(const QString &remotename) { m_remotename = remotename; }
    QString CreateDate() const { return m_createdate; }
    void setCreateDate(const QString &createdate) { m_createdate = createdate; }
    QString Suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix) { m_suffix = suffix; }
    QString TotalSize() const { return m_totalsize; }
    void setTotalSize(const QString &totalsize) { m_totalsize = totalsize; }
    QString DoneSize() const { return m_donesize; }
    void setDoneSize(const QString &donesize) { m_donesize = donesize; }
    QString Speed() const { return m_speed; }
    void setSpeed(const QString &speed) { m_speed = speed; }
    // A fraction as text, such as "0.333" from FileListModel::progressText; the model's
    // ProgressRole hands it out as a double.
    QString Progress() const { return m_progress; }
    void setProgress(const QString &progress) { m_progress = progress; }
    int ShareType() const { return m_sharetype; }
    void setShareType(const int &sharetype) { m_sharetype = sharetype; }
    int EditType() const { return m_edittype; }
    void setEditType(const int &edittype) { m_edittype = edittype; }
    QString SharePath() const { return m_sharepath; }
    void setSharePath(const QString &sharepath) { m_sharepath = sharepath; }
    QVariantList ShareList() const { return m_sharelist; }
    void setShareList(const QVariantList &sharelist) { m_sharelist = sharelist; }
    QVariantMap Extra() const { return m_extra; }
    void setExtra(const QVariantMap &extra) { m_extra = extra; }
    int FileTranType() const { return m_filetrantype; }
    void setFileTranType(const int &filetrantype) { m_filetrantype = filetrantype; }
    bool ClickBtn() const { return m_clickbtn; }
    void setClickBtn(const bool &clickbtn) { m_clickbtn = clickbtn; }
    int DownloadType() const { return m_downloadtype; }
    void setDownloadType(const int &downloadtype) { m_downloadtype = downloadtype; }
    bool itemTypeIsDir() const { return m_itemtypeisdir; }
    // No constructor takes this flag, so a folder must be marked here or through
    // ItemTypeIsDirRole; until then the item counts as a file and may offer the offline switch.
    void setItemType(bool isDir) { m_itemtypeisdir = isDir; }
    int imageType() const { return m_imagetype; }
    void setImageType(int imagetype) { m_imagetype = imagetype; }

private:
    // The uuid, audio length and transfer result have no accessors, so the model reaches them only
    // through this friendship.
    friend class FileListModel;

    int m_transid = 0;
    int m_msgid = 0;
    bool m_send = false;
    QString m_filepath;
    QString m_localname;
    QString m_remotename;
    QString m_createdate;
    QString m_suffix;
    QString m_totalsize;
    QString m_donesize;
    QString m_speed;
    QString m_progress;
    int m_sharetype = 0;
    int m_edittype = 0;
    QString m_sharepath;
    QVariantList m_sharelist;
    // Free-form additions to the row; a folder's left-out text is kept here under
    // FileListModel::LeftOutKey.
    QVariantMap m_extra;
    int m_filetrantype = 2;
    // On a received item, true means the user has taken the offer;
    // FileListModel::dropOffersNotTaken then leaves the row alone.
    bool m_clickbtn = false;
    int m_downloadtype = 0;
    bool m_itemtypeisdir = false;
    int m_imagetype = 0;
    QString m_uuid;
    unsigned int m_audiosecond = 0;
    int m_transferresult = -1;
};
