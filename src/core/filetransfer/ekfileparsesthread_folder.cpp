/*
 * Lists a folder for sending and, on the receiving side, works through its entries one
 * announcement at a time. getDirInfo fills m_item.folderEntries, and leaveOutChangedEntries thins
 * them out before the folder is announced. For the receiver, folderTrans takes an announcement and
 * fills the reply with a request for data, for the next entry, or with the end; its caller sends
 * that reply. The folder's own announcement must come first, since it resets the counters that the
 * entries then add to. A settings file in the target folder marks the transfer until the last
 * entry is done.
 */
#include "ekfileparsesthread.h"

#include "ekdownloadresume.h"
#include "ekfilemessage.h"
#include "ekfolderlisting.h"
#include "eklog.h"
#include "ektransferpath.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
// In bytes, 100 x 1024 x 1024. folderTrans hashes an existing target larger than this on
// m_md5Worker, and one of this size or less in place.
const qint64 kBackgroundHashSize = 104857600;
} // namespace

void EkFileParsesThread::getDirInfo(QString path)
{
    setStatusAndReport(StatusPreparing);
    m_item.folderEntries.clear();
    QList<EkFolderListing::Entry> entries;
    qint64 total = 0;
    // The address of m_keepRunning goes along so that the listing can see a stop while it runs.
    // Whatever it has gathered by then is still copied below.
    EkFolderListing::list(path, &entries, &total, &m_keepRunning);
    for (const EkFolderListing::Entry &entry : entries)
        m_item.appendFilesInfo(entry.remoteName, entry.relativePath, entry.itemType, entry.size, entry.absolutePath,
            entry.identity.device, entry.identity.inode, entry.identity.modifiedNs);
    m_item.folderSize = total;
}

EkFolderListing::Identity EkFileParsesThread::listedIdentity(const QVariantMap &entry)
{
    EkFolderListing::Identity listed;
    listed.device = entry.value(QStringLiteral("device")).toULongLong();
    listed.inode = entry.value(QStringLiteral("inode")).toULongLong();
    listed.size = entry.value(QStringLiteral("size")).toLongLong();
    listed.modifiedNs = entry.value(QStringLiteral("modified")).toLongLong();
    return listed;
}

// Sending a folder, when the receiver takes it: the entries changed since the listing (a link or
// another file put at a file's place, a file written to) are left out, the announced size without
// them.
void EkFileParsesThread::leaveOutChangedEntries()
{
    if (m_entriesChecked)
        return;
    // Set before the work, so a second call for the same folder neither checks again nor adds to
    // leftOut twice.
    m_entriesChecked = true;
    QList<QVariant> kept;
    qint64 total = 0;
    int changed = 0;
    for (const QVariant &value : qAsConst(m_item.folderEntries)) {
        const QVariantMap entry = value.toMap();
        const int kind = entry.value(QStringLiteral("itemtype")).toInt();
        if (!EkFolderListing::stillListed(entry.value(QStringLiteral("abspath")).toString(), kind, listedIdentity(entry))) {
            ++changed;
            continue;
        }
        kept.append(value);
        if (kind == SingleFile)
            total += entry.value(QStringLiteral("size")).toLongLong();
    }
    if (changed == 0)
        return;
    m_item.folderEntries = kept;
    m_item.folderSize = total;
    m_item.leftOut += changed;
    EkLog_Warning(kModule,
        QStringLiteral("EkFileParsesThread: %1 entries of the folder changed since they were listed, left out").arg(changed));
}

// Ends the folder transfer from the receiving side: the reply becomes a logout and this side is
// marked failed at once. The caller must return straight after, or later steps would overwrite the
// action in the reply.
void EkFileParsesThread::refuseEntry(QJsonObject &reply, const QString &why)
{
    EkLog_Warning(kModule, QStringLiteral("EkFileParsesThread::folderTrans: refused an entry: %1").arg(why));
    m_awaitingData = false;
    reply.insert(QStringLiteral("action"), ActionOnlineLogout);
    reply.insert(QStringLiteral("error"), LogoutReceiverCancelled);
    onStatus(StatusFailed, ResultWriteOpenFailed);
}

void EkFileParsesThread::folderTrans(QJsonObject json, QJsonObject &reply)
{
    const EkFileMessage item(json);
    const int kind = item.integer(QStringLiteral("itemtype"));
    m_item.moreEntries = item.flag(QStringLiteral("hasnextitem"));
    m_item.currentEntryPath = item.text(QStringLiteral("filename"));
    // Empty for the folder itself, so the first ask names no previous entry and isEntryAgain has
    // nothing to match.
    m_receivedEntry = kind == WholeFolder ? QString() : m_item.currentEntryPath;
    m_writePos = 0;
    m_awaitingData = false;
    if (kind == WholeFolder) {
        m_folderTotal = item.decimal(QStringLiteral("totalSize"));
        m_item.totalBytes = qMax<qint64>(0, m_folderTotal);
        m_item.leftOut = item.leftOut();
        m_item.status = StatusConnecting;
        createDirConfigFile();
        m_identicalCopy = false;
        m_folderDone = 0;
        m_folderSent = 0;
        m_folderBase = 0;
        m_size = 0;
        createNecessaryDir(WholeFolder);
        nextItemOperate(reply);
        return;
    }
    m_size = item.decimal(QStringLiteral("totalSize"));
    const QString target = receiveTarget();
    // Checked before createNecessaryDir, so that an entry refused here leaves no directory behind.
    if (target.isEmpty() || (kind != SingleFile && kind != LeafFolder) || m_size < 0) {
        refuseEntry(reply, QStringLiteral("bad entry"));
        return;
    }
    if (kind == SingleFile && !EkTransferPath::isBareName(item.text(QStringLiteral("remoteName")))) {
        refuseEntry(reply, QStringLiteral("bad remote name"));
        return;
    }
    createNecessaryDir(kind);
    if (kind == LeafFolder) {
        // A folder entry carries no data of its own; its files are entries of their own.
        nextItemOperate(reply);
        return;
    }
    m_item.remoteName = item.text(QStringLiteral("remoteName"));
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() > kBackgroundHashSize) {
        connect(&m_md5Worker, &QThread::finished, this, &EkFileParsesThread::slot_onCheckM5, Qt::UniqueConnection);
        m_md5Worker.wait();
        m_md5Worker.startGetMd5ForThread(target);
    } else if (existing.isFile()) {
        // The remote name of a file is the MD5 of its content, so a match means no data is needed.
        // With a 500-byte copy in place, done and base both grow by 500 and startPos goes out as
        // 500, which the sender adds to its own counts.
        if (getMd5(target) == m_item.remoteName) {
            m_folderDone += existing.size();
            m_folderBase += existing.size();
            m_writePos = existing.size();
            nextItemOperate(reply);
            return;
        }
    } else {
        m_writePos = checkFileInf();
        m_folderDone += m_writePos;
        m_folderBase += m_writePos;
    }
    m_startPos = m_writePos;
    if (m_size != 0) {
        reply.insert(QStringLiteral("action"), ActionOnlineData);
        m_awaitingData = true;
        m_requestedFrom = -1;
        return;
    }
    createEmptyTarget(target);
    nextItemOperate(reply);
}

bool EkFileParsesThread::createNecessaryDir(int kind)
{
    // mkdir fails on a folder that exists already, so isDir decides then. It makes one level only,
    // so the parent must be there.
    if (kind == WholeFolder)
        return QDir().mkdir(m_item.localPath) || QFileInfo(m_item.localPath).isDir();
    const QString target = receiveTarget();
    if (target.isEmpty())
        return false;
    if (kind == LeafFolder)
        return QDir().mkpath(target);
    return QDir().mkpath(QFileInfo(target).absolutePath());
}

QString EkFileParsesThread::dirConfigFilePath() const
{
    // With ekid 12 and an orgId of 34 the file is called 1234.ektmp, inside the target folder.
    const quint32 ekid = DataManager::getInstance()->user.get().getEkid();
    return m_item.localPath + QDir::separator() + QString::number(ekid) + orgId() + QStringLiteral(".ektmp");
}

void EkFileParsesThread::createDirConfigFile()
{
    // folderTrans calls this before createNecessaryDir, so the folder is made here for the
    // settings file to land in.
    QDir().mkdir(m_item.localPath);
    QSettings settings(dirConfigFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("from"), m_item.ekid);
    settings.setValue(QStringLiteral("to"), QString::number(DataManager::getInstance()->user.get().getEkid()));
    settings.setValue(QStringLiteral("orgid"), orgId());
    settings.sync();
}

void EkFileParsesThread::removeConfigFilepath()
{
    QFile::remove(dirConfigFilePath());
}

void EkFileParsesThread::nextItemOperate(QJsonObject &reply)
{
    m_awaitingData = false;
    if (m_item.moreEntries) {
        reply.insert(QStringLiteral("action"), ActionOnlineTransfer);
        // Names the entry this ask follows, which lets announceNextEntry tell a repeated ask from
        // a new one.
        reply.insert(EkFileMessage::PreviousItemKey, m_receivedEntry);
        return;
    }
    reply.insert(QStringLiteral("action"), ActionOnlineLogout);
    reply.insert(QStringLiteral("error"), LogoutComplete);
    onFinished();
    removeConfigFilepath();
}

EKSDK_END_NAMESPACE
