/*
 * Turns the answers of the file share service into rows of the local file, folder and record
 * tables and tells the views when to reload. Organisation listings are merged on task threads
 * tracked in m_merges, and a listing's date is stored once its merge has succeeded. Circle lists
 * and the answers to the account's own changes are written directly in the slots. Uploads wait in
 * m_pendingUploads for the exists answer, and announced changes in m_announcements until they are
 * accepted or refused. A refusal or a lost link marks the waiting record as failed.
 */
#include "filesharecontroller.h"

#include "cdatabase.h"
#include "circletablemodel.h"
#include "circleusertablemodel.h"
#include "datamanager.h"
#include "ekasynctask.h"
#include "ekasynctaskmanager.h"
#include "ekenterprise.h"
#include "ekfileshare.h"
#include "ekfiletrans.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekutils.h"
#include "enterprisetablemodel.h"
#include "filelistmodel.h"
#include "filesharemsgtablemodel.h"
#include "filesharetablemodel.h"
#include "filesharethememodel.h"
#include "filesharetreemodel.h"
#include "foldersharetablemodel.h"
#include "ftsharemsglistmodel.h"
#include "utils.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkFileShare;
using EKSDK_NAMESPACE::EkFileTrans;
using EKSDK_NAMESPACE::EkFileTransItem;
using EKSDK_NAMESPACE::EkJsonNumber;
using EKSDK_NAMESPACE::EkUtils;

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Accepts both forms an answer's part can arrive in, a JSON object or a variant map. A missing
// part gives an empty object, so the callers read defaults from it and need no check of their own.
QJsonObject jsonOf(const QVariant &value)
{
    if (value.canConvert<QJsonObject>() && value.userType() == QMetaType::QJsonObject)
        return value.toJsonObject();
    return QJsonObject::fromVariantMap(value.toMap());
}

// The server time of a listing as a day number; 0 when it is missing or unreadable.
double listingTime(const QJsonObject &info)
{
    const QDateTime time = QDateTime::fromString(info.value(QStringLiteral("getdatetime")).toString(), kDateFormat);
    return time.isValid() ? EkUtils::datetimeToDouble(time) : 0;
}

// The cast is unchecked, so the table name has to be the one whose model is of this class. The
// same goes for the table accessors further down.
EnterpriseTableModel *enterpriseTable()
{
    return static_cast<EnterpriseTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("enterprise")));
}

} // namespace

FileShareController::FileShareController()
    : m_fileTrans(EkFileTrans::getInstance())
    , m_fileShare(EkFileShare::getInstance())
    , m_themeModel(new FileShareThemeModel(nullptr))
    , m_treeModel(new FileShareTreeModel(nullptr))
{
    // Registering the type under this name lets it travel in signals that are queued between
    // threads.
    qRegisterMetaType<EkFileTransItem>("EkFileTransItem");
    connect(m_fileTrans, &EkFileTrans::onTransStatusChanged, this, &FileShareController::slot_onTransStatusChanged);
    connect(m_fileShare, &EkFileShare::existsResult, this, &FileShareController::slot_onExistsResult);
    connect(m_fileShare, &EkFileShare::uploadOrgFileinfoResult, this,
        &FileShareController::slot_onUploadOrgFileinfoResult);
    connect(m_fileShare, &EkFileShare::recvOrgFileinfo, this, &FileShareController::slot_onRecvOrgFileinfo);
    connect(m_fileShare, &EkFileShare::recvOrgFilelist, this, &FileShareController::slot_onRecvOrgFilelist);
    connect(m_fileShare, &EkFileShare::recvItemList, this, &FileShareController::slot_onRecvItemList);
    connect(m_fileShare, &EkFileShare::uploadOrgFolderInfoResult, this,
        &FileShareController::slot_onUploadOrgFolderInfoResult);
    connect(m_fileShare, &EkFileShare::recvOrgFolderInfo, this, &FileShareController::slot_onRecvOrgFolderInfo);
    connect(m_fileShare, &EkFileShare::recvOrgFolderList, this, &FileShareController::slot_onRecvOrgFolderList);
    connect(m_fileShare, &EkFileShare::recvFilelist, this, &FileShareController::slot_onRecvFilelist);
    connect(m_fileShare, &EkFileShare::deleteFileResult, this, &FileShareController::slot_onDeleteResult);
    connect(m_fileShare, &EkFileShare::uploadFileinfoResult, this, &FileShareController::slot_onUploadFileInfo);
    connect(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat, this,
        &FileShareController::slot_onHeartStat);
}

// The space model and the listing are kept for the views until the process ends.
FileShareController::~FileShareController()
{
    delete m_recordList;
}

FileShareTableModel *FileShareController::fileTable()
{
    return static_cast<FileShareTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("fileshare")));
}

FolderShareTableModel *FileShareController::folderTable()
{
    return static_cast<FolderShareTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("foldershare")));
}

FileShareMsgTableModel *FileShareController::recordTable()
{
    return static_cast<FileShareMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filesharemsg")));
}

CircleTableModel *FileShareController::circleTable()
{
    return static_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle")));
}

CircleUserTableModel *FileShareController::circleUserTable()
{
    return static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
}

QString FileShareController::ownText()
{
    return DataManager::getInstance()->myselfText();
}

// A merge on a task thread of its own, deleted when it has finished; its cursor is stored only
// once the merge was committed.
void FileShareController::startMerge(
    QObject *target, const char *method, const QJsonObject &info, const QString &orgid, Merge merge)
{
    // The task writes the merge's return value through this flag, and the copy of merge in
    // m_merges shares it, so it outlives this call and can be read in mergeFinished().
    merge.merged = std::make_shared<bool>(false);
    auto *manager = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance();
    // Q_ARG keeps only the address of its argument. The heap copies stay readable on the task
    // thread after this function has returned, which info and orgid themselves might not.
    EkAsyncTask *task = merge.folders
        ? manager->createEkAsyncTask(target, QLatin1String(method), true, Q_RETURN_ARG(bool, *merge.merged),
            Q_ARG(QJsonObject, *new QJsonObject(info)))
        : manager->createEkAsyncTask(target, QLatin1String(method), true, Q_RETURN_ARG(bool, *merge.merged),
            Q_ARG(QJsonObject, *new QJsonObject(info)), Q_ARG(QString, *new QString(orgid)));
    // The entry and the connection are made before start(): a short merge could otherwise finish
    // unnoticed, leaving its cursor unstored and its entry counted as running.
    m_merges.insert(task, merge);
    // The manager deletes the task when it has finished, so the task is told by its pointer.
    connect(task, &QThread::finished, this, [this, task] { mergeFinished(task); });
    task->start(QThread::InheritPriority);
}

// A merge counts as running until mergeFinished() removes its entry. One whose thread is done but
// whose cursor is not yet stored is therefore still included, which the slots rely on when they
// decide whether to clear a table.
bool FileShareController::mergeRunning(bool folders) const
{
    for (const Merge &merge : m_merges) {
        if (merge.folders == folders)
            return true;
    }
    return false;
}

// Works only as a slot connected to a task's signal, because sender() supplies the key into
// m_merges.
void FileShareController::slot_onFreshModel()
{
    mergeFinished(static_cast<EkAsyncTask *>(sender()));
}

// The pointer serves as a key and is not dereferenced here, so the task may already be deleted. A
// second call for the same task finds no entry and stores nothing.
void FileShareController::mergeFinished(EkAsyncTask *task)
{
    const auto found = m_merges.find(task);
    if (found != m_merges.end()) {
        const Merge merge = found.value();
        m_merges.erase(found);
        // A failed merge leaves the stored date alone, so the date does not claim changes that
        // never reached the table. A cursor of 0, from a listing without a readable time, leaves
        // it alone too.
        if (*merge.merged && merge.cursor > 0) {
            if (merge.folders)
                enterpriseTable()->updateFolderShareLastDate(merge.cursor);
            else
                enterpriseTable()->updateFileShareLastDate(merge.cursor);
        }
    }
    // File and folder merges share m_merges, so the views reload after the last one running. With
    // a file and a folder merge under way, the first to finish stores its date silently and the
    // second emits the signal.
    if (m_merges.isEmpty())
        emit reFreshCurrentModel();
}

void FileShareController::slot_onRecvOrgFilelist(QVariant args)
{
    const QVariantMap answer = args.toMap();
    if (answer.value(QStringLiteral("result")).toInt() != 0)
        return;
    // A full list replaces the cache, once: a list merged before it is still running has done so.
    if (enterpriseTable()->getFileShareLastDate() == 0.0 && !mergeRunning(false))
        fileTable()->cleandata();
    const QJsonObject info = jsonOf(answer.value(QStringLiteral("fileinfo")));
    Merge merge;
    // The cursor is the time the server put into the listing, not this machine's clock, so a wrong
    // local clock cannot shift it.
    merge.cursor = listingTime(info);
    startMerge(fileTable(), "updateFileShare", info, answer.value(QStringLiteral("orgid")).toString(), merge);
}

void FileShareController::slot_onRecvFilelist(QVariant args)
{
    const QVariantMap answer = args.toMap();
    if (answer.value(QStringLiteral("result")).toInt() != 0)
        return;
    // A circle's list is merged right here on the calling thread, under the circle's id instead of
    // an organisation's. It has no entry in m_merges and moves no stored date.
    fileTable()->updateFileShare(
        jsonOf(answer.value(QStringLiteral("fileinfo"))), answer.value(QStringLiteral("circleid")).toString());
}

void FileShareController::slot_onRecvOrgFileinfo(QVariant args)
{
    Q_UNUSED(args)
}

void FileShareController::slot_onRecvOrgFolderList(QVariant args)
{
    const QVariantMap answer = args.toMap();
    if (answer.value(QStringLiteral("result")).toInt() != 0)
        return;
    // Same rule as for files. If two lists arrive while the date is still 0, the first clears the
    // table and starts its merge; the second finds that merge running and adds to the table
    // without clearing what the first has written.
    if (enterpriseTable()->getFolderShareLastDate() == 0.0 && !mergeRunning(true))
        folderTable()->cleanFolderData();
    const QJsonObject info = jsonOf(answer.value(QStringLiteral("folderinfo")));
    Merge merge;
    merge.folders = true;
    merge.cursor = listingTime(info);
    // updateFolderShare takes just the listing: startMerge() leaves the empty orgid out for folder
    // merges.
    startMerge(folderTable(), "updateFolderShare", info, QString(), merge);
}

void FileShareController::slot_onRecvOrgFolderInfo(QVariant args)
{
    const QVariantMap answer = args.toMap();
    if (answer.value(QStringLiteral("result")).toInt() != 0)
        return;
    // No listing time is taken here, unlike in slot_onRecvOrgFolderList(): the answer brings no
    // date of its own to store, and it does not clear the table either.
    Merge merge;
    merge.folders = true;
    startMerge(folderTable(), "updateFolderShare", jsonOf(answer.value(QStringLiteral("folderinfo"))), QString(), merge);
}

void FileShareController::slot_onRecvItemList(QVariant args)
{
    // No spaces shown: the window was closed before the answer came.
    if (m_themeModel->rowCount() == 0)
        return;
    const QJsonObject info = jsonOf(args.toMap().value(QStringLiteral("fileinfo")));
    // Fills the size, count and usage of one space. A negative row, as for a department that is
    // not shown, is skipped, so the loops below can pass lookup results on unchecked.
    const auto write = [this](int row, const QJsonObject &space) {
        if (row < 0 || row >= m_themeModel->rowCount())
            return;
        const QModelIndex index = m_themeModel->index(row);
        m_themeModel->setData(index,
            EkUtils::getFileSize(EkJsonNumber::toInt64(space.value(QStringLiteral("allsize")))),
            FileShareThemeModel::AllSizeRole);
        m_themeModel->setData(
            index, EkJsonNumber::toInt(space.value(QStringLiteral("filecount"))), FileShareThemeModel::ShareCountRole);
        m_themeModel->setData(index,
            EkUtils::getFileSize(EkJsonNumber::toInt64(space.value(QStringLiteral("usesize")))),
            FileShareThemeModel::UsedSizeRole);
    };
    // The account's own space and the organisation's are addressed by position, rows 0 and 1,
    // while departments and rooms are looked up by id. The model must therefore keep these two
    // first, in this order.
    for (const QJsonValue &own : info.value(QStringLiteral("own")).toArray())
        write(0, own.toObject());
    for (const QJsonValue &dept : info.value(QStringLiteral("dept")).toArray()) {
        const QJsonObject space = dept.toObject();
        write(m_themeModel->rowOfSpace(EkJsonNumber::idText(space.value(QStringLiteral("deptno"))), 2), space);
    }
    for (const QJsonValue &org : info.value(QStringLiteral("org")).toArray())
        write(1, org.toObject());
    for (const QJsonValue &room : info.value(QStringLiteral("room")).toArray()) {
        const QJsonObject space = room.toObject();
        const QString roomId = EkJsonNumber::idText(space.value(QStringLiteral("roomid")));
        // A room without a row gets one appended before its numbers are written. It shows the
        // stored circle name, or the room id when no name is known.
        if (m_themeModel->rowOfSpace(roomId, 4) < 0) {
            const QString name = circleTable()->getCircleNameById(roomId);
            appendCircleSpace(roomId, name.isEmpty() ? roomId : name);
        }
        // Looked up again, since the row may have been added just above.
        write(m_themeModel->rowOfSpace(roomId, 4), space);
    }
}

void FileShareController::slot_onExistsResult(QVariant args)
{
    const QVariantMap answer = args.toMap();
    const QJsonObject info = jsonOf(answer.value(QStringLiteral("fileinfo")));
    const QString md5 = info.value(QStringLiteral("md5")).toString();
    const qint64 size = EkJsonNumber::toInt64(info.value(QStringLiteral("filesize")));
    for (int i = 0; i < m_pendingUploads.size(); ++i) {
        // A copy, not a reference: removeAt() below would leave a reference dangling while the
        // upload still needs the values.
        const PendingShareUpload pending = m_pendingUploads.at(i);
        // The answer carries no id of the request, so content hash and size together identify the
        // upload.
        if (pending.remoteName != md5 || pending.fileSize != size)
            continue;
        // Taken out before the upload goes on, and only this one: two pending uploads of the same
        // content each need an answer of their own, and the earlier in the list goes first.
        m_pendingUploads.removeAt(i);
        const auto category = FSCategory(pending.category);
        // With result 0 the transfer is skipped and just the file's details are announced; any
        // other result sends the content first.
        if (answer.value(QStringLiteral("result")).toInt() != 0)
            sendFile(pending.roomId, pending.fileUrl, pending.remoteName, pending.shareType, pending.shareUsers,
                pending.editType, pending.sharePath, category);
        else
            uploadFileInfo(pending.roomId, pending.remoteName, pending.fileSize, pending.fileName,
                pending.createDate, pending.shareType, pending.shareUsers, pending.editType, pending.sharePath,
                category);
        return;
    }
}

// What the answer names: the first entry of its "fileinfo" "data".
FileShareController::Announcement FileShareController::takeAnnouncement(FSCategory family, const QVariantMap &answer)
{
    // An answer without data is no error here: first() of an empty QJsonArray gives an undefined
    // value, so the object and the md5 are empty and the fallback to the oldest entry below
    // applies.
    const QJsonObject named
        = jsonOf(answer.value(QStringLiteral("fileinfo"))).value(QStringLiteral("data")).toArray().first().toObject();
    const QString md5 = named.value(QStringLiteral("md5")).toString();
    const QString name = named.value(QStringLiteral("filename")).toString();
    // Remembers the first waiting entry of the family as a fallback. Say an organisation file A, a
    // circle file B and an organisation file C are waiting: an organisation answer naming C takes
    // C, one that names nothing takes A, and B stays for a circle answer.
    int oldest = -1;
    for (int i = 0; i < m_announcements.size(); ++i) {
        const Announcement &pending = m_announcements.at(i);
        if (pending.family != family)
            continue;
        if (oldest < 0)
            oldest = i;
        // The name is compared as well as the md5, because the same content can be announced under
        // two names.
        if (!md5.isEmpty() && pending.md5 == md5 && pending.fileName == name)
            return m_announcements.takeAt(i);
    }
    if (oldest >= 0)
        return m_announcements.takeAt(oldest);
    // With nothing waiting the caller still gets an entry, whose empty file name makes
    // refusalText() speak of a file in general.
    Announcement unknown;
    unknown.family = family;
    return unknown;
}

void FileShareController::announcementAnswered(const Announcement &pending, int result)
{
    // A negative msgid means the announcement has no stored record to update; a refusal is still
    // logged and reported below.
    if (pending.msgid >= 0) {
        recordTable()->setOutcome(pending.msgid,
            result == 0 ? FileShareMsgTableModel::UploadDone : FileShareMsgTableModel::UploadFailed, pending.editdate);
        refreshRecords();
    }
    if (result != 0) {
        // The log names the edit type and the code but not the file; the file name goes only into
        // the message for the user.
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("FileShareController: a file change (edit type %1) refused with %2").arg(pending.edittype).arg(result));
        emit fileChangeRefused(refusalText(pending.fileName, pending.edittype, result));
    }
}

QString FileShareController::refusalReason(int result) const
{
    switch (result) {
    case 1: return tr("共享空间中没有该文件");
    case 2: return tr("您没有该共享空间的操作权限");
    default: return tr("服务器拒绝了该操作（错误码 %1）").arg(result);
    }
}

QString FileShareController::refusalText(const QString &fileName, int edittype, int result) const
{
    // Edit type 1 is worded as a rename, 2 as a deletion and anything else as an upload. Result 2
    // on edit type 2 thus reads as a failed deletion for lack of permission.
    const QString action = edittype == 1 ? tr("重命名") : edittype == 2 ? tr("删除") : tr("上传");
    const QString subject = fileName.isEmpty()
        ? tr("文件")
        : QStringLiteral("“") + Utils::getInstance()->shownFileName(fileName) + QStringLiteral("”");
    // All three texts go in with a single arg() call. Chained calls would treat a "%2" inside a
    // file name as a placeholder and put the next text there.
    return tr("%1%2失败：%3").arg(subject, action, refusalReason(result));
}

// The announcements out when the link went are never answered: their uploads failed.
void FileShareController::slot_onHeartStat(int stat)
{
    if (stat != 1 || m_announcements.isEmpty())
        return;
    bool failed = false;
    for (const Announcement &pending : qAsConst(m_announcements)) {
        if (pending.msgid < 0)
            continue;
        recordTable()->setOutcome(pending.msgid, FileShareMsgTableModel::UploadFailed, pending.editdate);
        failed = true;
    }
    // Entries without a record are dropped too. One left behind would be the oldest of its family
    // and could be taken for the answer to an announcement made after the link is back.
    m_announcements.clear();
    if (failed)
        refreshRecords();
}

void FileShareController::slot_onUploadOrgFileinfoResult(QVariant args)
{
    const QVariantMap answer = args.toMap();
    const int result = answer.value(QStringLiteral("result")).toInt();
    // Done before the result is checked: a refused announcement must leave the waiting list as
    // well, and its record must turn to failed.
    announcementAnswered(takeAnnouncement(FSOrg, answer), result);
    if (result != 0)
        return;
    FileShareTableModel *table = fileTable();
    const QString when = EkUtils::doubleToDateTime(answer.value(QStringLiteral("datetime")).toDouble()).toString(kDateFormat);
    const QString own = QString::number(DataManager::getInstance()->getMyself()->ekid);
    const QJsonArray entries = jsonOf(answer.value(QStringLiteral("fileinfo"))).value(QStringLiteral("data")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const int sharetype = EkJsonNumber::toInt(entry.value(QStringLiteral("sharetype")));
        QString room = FileShareTableModel::textOf(
            entry.value(QStringLiteral("sharelist")).toArray().first().toObject().value(QStringLiteral("user")));
        // The room depends on the share type: 1 is stored under the organisation's id, 3 and 5
        // under the account itself, and any other type keeps the first user of the share list read
        // above.
        if (sharetype == 1)
            room = DataManager::getInstance()->orgId();
        else if (sharetype == 3 || sharetype == 5)
            room = FileShareTableModel::nonNull(ownText());
        using R = FileShareTableModel;
        // The same key serves lookup, deletion and update, and a new row starts from it, so a
        // later answer finds the row again. File name and path are not part of it: a rename
        // changes the existing row instead of adding a second one.
        const CSqlTableModel::RoleMap key { { R::LoginEkidRole, own },
            { R::OrgIdRole, DataManager::getInstance()->orgId() }, { R::RoomIdRole, room }, { R::UserRole, room },
            { R::Md5Role, FileShareTableModel::textOf(entry.value(QStringLiteral("md5"))) },
            { R::ShareTypeRole, sharetype },
            { R::ShareEkidRole, EkJsonNumber::toInt64(entry.value(QStringLiteral("shareekid"))) },
            { R::CategoryRole, 1 } };
        // Edit type 2 is a deletion; the key alone is enough for it, so the entry's remaining
        // fields are not read.
        if (EkJsonNumber::toInt(entry.value(QStringLiteral("edittype"))) == 2) {
            table->deleteOneRow(key);
            continue;
        }
        const QString filename = FileShareTableModel::textOf(entry.value(QStringLiteral("filename")));
        CSqlTableModel::RoleMap row = key;
        row.insert(R::FileSizeRole, EkJsonNumber::toInt64(entry.value(QStringLiteral("filesize"))));
        row.insert(R::FileNameRole, filename);
        row.insert(R::SuffixRole, FileShareTableModel::suffixOf(filename));
        row.insert(R::CreateDateRole, FileShareTableModel::textOf(entry.value(QStringLiteral("createdate"))));
        row.insert(R::EditDateRole, when);
        row.insert(R::SharePathRole, FileShareTableModel::textOf(entry.value(QStringLiteral("path"))));
        // The share date is set only when the row is new. Later changes move the edit date and
        // leave the date of first sharing as it was.
        if (table->selectOneRow({ R::IdRole }, key).isEmpty()) {
            row.insert(R::ShareDateRole, when);
            table->insertOneRow(row);
        } else {
            table->updateOneRow(row, key);
        }
    }
    emit reFreshCurrentModel();
}

void FileShareController::slot_onUploadFileInfo(QVariant args)
{
    const QVariantMap answer = args.toMap();
    const int result = answer.value(QStringLiteral("result")).toInt();
    announcementAnswered(takeAnnouncement(FSCircle, answer), result);
    // Unlike slot_onUploadOrgFileinfoResult(), this writes no rows from the answer; the circle's
    // file information is requested again instead.
    if (result == 0)
        downloadFileInfo(false, answer.value(QStringLiteral("circleid")).toString(), 4, FSOrg);
}

// Nothing of the program deletes in a circle's share; an answer that comes is told as one.
void FileShareController::slot_onDeleteResult(QVariant args)
{
    const QVariantMap answer = args.toMap();
    const int result = answer.value(QStringLiteral("result")).toInt();
    if (result != 0) {
        // No announcement is taken for this answer, so no file name is known: the empty name and
        // edit type 2 give a general message about a failed deletion.
        emit fileChangeRefused(refusalText(QString(), 2, result));
        return;
    }
    downloadFileInfo(false, answer.value(QStringLiteral("circleid")).toString(), 4, FSOrg);
}

void FileShareController::slot_onUploadOrgFolderInfoResult(QVariant args)
{
    const QVariantMap answer = args.toMap();
    // Emitted before the result is looked at, so receivers hear of refusals too. The table is not
    // yet updated at this point, so a directly connected receiver must not expect the new rows
    // there.
    emit recvUploadOrgFolderInfoResult(answer);
    const int result = answer.value(QStringLiteral("result")).toInt();
    if (result != 0) {
        folderRecordAnswered(result, {});
        return;
    }
    FolderShareTableModel *table = folderTable();
    using R = FolderShareTableModel;
    const QJsonArray entries = jsonOf(answer.value(QStringLiteral("folderinfo"))).value(QStringLiteral("data")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const bool removed = EkJsonNumber::toInt(entry.value(QStringLiteral("edittype"))) == 2;
        // A folder entry can list several places, and each becomes a row of its own. An entry with
        // two places stores two rows with the same name and type but different share ids, or
        // deletes both when it is a removal.
        for (const QJsonValue &place : entry.value(QStringLiteral("sharelist")).toArray()) {
            const QJsonObject where = place.toObject();
            // The ids go through toVariant() because they may be sent as numbers or as text;
            // toString() on a JSON number would give a null text and the row would not be found.
            const CSqlTableModel::RoleMap key { { R::LoginEkidRole, QString::number(DataManager::getInstance()->getMyself()->ekid) },
                { R::OrgIdRole, DataManager::getInstance()->orgId() },
                { R::ShareIdRole, FileShareTableModel::nonNull(where.value(QStringLiteral("id")).toVariant().toString()) } };
            if (removed) {
                table->deleteOneRow(key);
                continue;
            }
            CSqlTableModel::RoleMap row = key;
            row.insert(R::ParentIdRole, FileShareTableModel::nonNull(where.value(QStringLiteral("parentid")).toVariant().toString()));
            // The folder's name arrives in the entry's "path" field.
            row.insert(R::FolderNameRole, FileShareTableModel::textOf(entry.value(QStringLiteral("path"))));
            row.insert(R::ShareTypeRole, EkJsonNumber::toInt(entry.value(QStringLiteral("sharetype"))));
            row.insert(R::ShareEkidRole, FileShareTableModel::nonNull(entry.value(QStringLiteral("shareekid")).toVariant().toString()));
            row.insert(R::UserRole, FileShareTableModel::nonNull(where.value(QStringLiteral("user")).toVariant().toString()));
            table->storeFolder(row);
        }
    }
    // The record is settled after the rows are stored and before the views are told to reload, so
    // both are up to date by then.
    folderRecordAnswered(result, entries);
    emit reFreshCurrentModel();
}

// Gives the files stored under oldPath the new path, in one room and share type of the current
// organisation. It changes only the local table and emits nothing, so the caller has to see to the
// server and to the views.
void FileShareController::updateFileShareInfo(QString roomId, int sharetype, QString oldPath, QString newPath)
{
    FileShareTableModel *table = fileTable();
    using R = FileShareTableModel;
    // The rows are collected first and then updated one by one by id, so changing the path, which
    // is part of this condition, does not disturb the selection being walked.
    const auto rows = table->selectMultiRow({}, { { R::LoginEkidRole, QString::number(DataManager::getInstance()->getMyself()->ekid) },
        { R::OrgIdRole, DataManager::getInstance()->orgId() }, { R::RoomIdRole, FileShareTableModel::nonNull(roomId) },
        { R::ShareTypeRole, sharetype }, { R::SharePathRole, FileShareTableModel::nonNull(oldPath) } });
    for (const CSqlTableModel::RoleMap &row : rows)
        table->updateOneRow({ { R::SharePathRole, FileShareTableModel::nonNull(newPath) } }, { { R::IdRole, row.value(R::IdRole) } });
}
