/*
 * Sends one text, file, picture or voice clip to many colleagues. Each text or media send gets one
 * group record that names its recipients, while the chat object delivers the message in a task.
 * Media are uploaded to the file server once: a send takes a free slot or waits in a queue by its
 * record id, and its recipients stay with its list row. Reports of the uploader find that row
 * through m_transfers. When an upload ends, copies are stored for the recipients, the row goes,
 * and its slot starts the next one.
 */
#include "grouptranscontroller.h"

#include "cdatabase.h"
#include "chatcontroller.h"
#include "chatcontrollerwidget.h"
#include "chatmsgtype.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekasynctask.h"
#include "ekasynctaskmanager.h"
#include "ekfiletrans.h"
#include "ekutils.h"
#include "emptablemodel.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "messagestore.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "orgarchcontroller.h"
#include "recordtime.h"
#include "settingscontroller.h"
#include "utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

using EKSDK_NAMESPACE::EkFileTransItem;
using EKSDK_NAMESPACE::EkUtils;
using F = FileMsgTableModel;
using L = FileListModel;
using R = MsgRecordTableModel;

namespace {

// Marks the records and attachments of group sends. It is part of the match when attachments are
// changed or deleted, which keeps them apart from the one-to-one chat's category 0 in the same
// table.
const int GroupCategory = 2;
const int ServerTransfer = 2;
// Key in a row's extra map. The recipients are fixed there when the send is made, and finishing,
// failing and cancelling read them back from the row.
const QString RecipientsKey = QStringLiteral("recipients");

MsgRecordTableModel *records()
{
    return MessageStore::recordModel();
}

FileMsgTableModel *files()
{
    return static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg")));
}

QString localPath(const QVariant &url)
{
    return QDir::toNativeSeparators(QUrl(url.toString()).toLocalFile());
}

// The match for the attachment of one group record. All three values are needed, since a record
// number by itself does not say which category or which logged-in user is meant.
QMap<int, QVariant> attachmentOf(int recordId)
{
    return { { F::MsgIdRole, recordId }, { F::CategoryRole, GroupCategory },
        { F::LoginEkidRole, MessageStore::ownEkid() } };
}

// Not every file system keeps a creation time. Where it is missing, the time of the last change
// stands in, so the date is not left empty for an existing file.
QString createdText(const QFileInfo &info)
{
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    return created.toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList recipientsOf(const QModelIndex &row)
{
    return row.data(L::ExtraRole).toMap().value(RecipientsKey).toStringList();
}

// The file state of a failed upload by its result; -1 when none is set.
int failedState(int result, int mode)
{
    // These two results are kept as the file state unchanged, whatever the mode, so they have to
    // be checked before it.
    if (result == 4 || result == 9)
        return result;
    if (mode != EKSDK_NAMESPACE::ModeUpload && mode != EKSDK_NAMESPACE::ModeDownload)
        return -1;
    const bool upload = mode == EKSDK_NAMESPACE::ModeUpload;
    // The remaining results depend on the direction. Result 25 gives 2 for an upload and 3 for a
    // download; another one, say 7, gives 5 and 6.
    if (result == 25)
        return upload ? 2 : 3;
    return upload ? 5 : 6;
}

} // namespace

// Picks the chat object by a setting and then listens to the uploader and the directory. The chat
// object is held as a plain QObject because its methods are called by name, so either class will
// do as long as it has sendGroupMsg and groupRecordsStored.
GroupTransController::GroupTransController(QObject *parent)
    : QObject(parent)
{
    const bool widget = Utils::getInstance()->readConfig(QStringLiteral("showwidget"), QStringLiteral("model"), true).toBool();
    m_pChat = widget ? static_cast<QObject *>(ChatControllerWidget::getInstance())
                     : static_cast<QObject *>(ChatController::getInstance());
    m_pFileTrans = EkSingleton<EKSDK_NAMESPACE::EkFileTrans>::getInstance();
    connect(m_pFileTrans, &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged, this,
        &GroupTransController::slot_onTransStatusChanged);
    connect(OrgArchController::getInstance(), &OrgArchController::directoryChanged, this,
        &GroupTransController::_dropRemovedColleagues);
}

GroupTransController::~GroupTransController()
{
    // Deleted here, while the controller is still whole. As a child it would otherwise go later,
    // when the QObject base is destroyed.
    delete m_pRecordModel;
    m_pRecordModel = nullptr;
}

QString GroupTransController::_ownEkid() const
{
    return MessageStore::ownEkid();
}

// ---- selection ----

QStringList GroupTransController::_recipients() const
{
    // An empty selection is returned without asking the directory. Otherwise the directory narrows
    // it to the colleagues it still stores, so a send does not go to someone removed since the
    // ticking.
    return m_selectedEmps.isEmpty() ? m_selectedEmps : OrgArchController::getInstance()->storedEkids(m_selectedEmps);
}

void GroupTransController::_dropRemovedColleagues()
{
    m_selectedEmps = _recipients();
}

bool GroupTransController::isEmpSelected(QString strEkid)
{
    return m_selectedEmps.contains(strEkid);
}

bool GroupTransController::isDeptSelected(QString strDeptNo)
{
    return m_selectedDepts.contains(strDeptNo);
}

// Sets the selection and returns its size. With isallselected the given list is ignored and the
// employee table supplies everyone, together with the names that getSelectedEmpInfoList hands out.
// Without it the list is taken over as it is, and the names are left alone.
int GroupTransController::getSelectedCount(bool isallselected, QList<QString> ekidlist)
{
    m_selectedEmps.clear();
    if (!isallselected) {
        m_selectedEmps = ekidlist;
        return m_selectedEmps.size();
    }
    m_selectedEmpInfo.clear();
    QVariantList details;
    if (EmpTableModel *employees = MessageStore::empModel()) {
        for (const QVariant &employee : employees->getAllEmpList()) {
            const QVariantMap row = employee.toMap();
            m_selectedEmps.append(row.value(QStringLiteral("ekid")).toString());
            details.append(QVariantMap { { QStringLiteral("contactname"), row.value(QStringLiteral("name")) },
                { QStringLiteral("contactekid"), row.value(QStringLiteral("ekid")) } });
        }
    }
    m_selectedEmpInfo.insert(QStringLiteral("count"), details.size());
    m_selectedEmpInfo.insert(QStringLiteral("list"), details);
    return m_selectedEmps.size();
}

// Works like getSelectedCount for departments: it replaces the selection, by the given list or by
// all departments of the organisation, and returns the new size. If the department table is not to
// be had, the selection ends up empty.
int GroupTransController::getSelectedDept(bool isallselected, QList<QString> deptList)
{
    m_selectedDepts.clear();
    if (!isallselected) {
        m_selectedDepts = deptList;
        return m_selectedDepts.size();
    }
    if (auto *depts = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("dept"))))
        for (const QVariant &dept : depts->getAllDept(DataManager::getInstance()->orgId()))
            m_selectedDepts.append(dept.toMap().value(QStringLiteral("deptno")).toString());
    return m_selectedDepts.size();
}

QList<QString> GroupTransController::getSelectedEmp()
{
    return m_selectedEmps;
}

QVariantMap GroupTransController::getSelectedEmpInfoList()
{
    return m_selectedEmpInfo;
}

int GroupTransController::getAllEmpCount()
{
    EmpTableModel *employees = MessageStore::empModel();
    return employees ? employees->getAllUserCount() : 0;
}

// ---- texts and records ----

int GroupTransController::addGroupTransMsgRecord(
    const QString &content, QString ekid, QUuid uuid, int msgtype, QList<QString> ekidList)
{
    // One record stands for the whole send, whatever the number of recipients. Its number ties
    // attachment, list row and queue together. Without a table, or when the insert gives no
    // number, the result is -1.
    MsgRecordTableModel *table = records();
    if (!table)
        return -1;
    // The recipients are stored as one text, "1001,1002" for two of them, and reSendFile splits it
    // at the commas again. A file starts with message state -1 and other kinds with 0.
    const int id = table->insertWithNewId({ { R::LoginEkidRole, DataManager::getInstance()->getMyself()->ekid },
        { R::MsgTypeRole, msgtype }, { R::MsgIdRole, uuid.toString() }, { R::SendRole, true }, { R::ReadRole, true },
        { R::EkidRole, ekid }, { R::NameRole, MessageStore::employeeName(ekid) }, { R::ContentRole, content },
        { R::DatetimeRole, QDateTime::currentDateTime() },
        { R::MsgStateRole, msgtype == ChatMsgType::File ? -1 : 0 }, { R::OrgIdRole, MessageStore::orgId() },
        { R::NoDisplayRole, 0 }, { R::CategoryRole, GroupCategory },
        { R::GTEkidListRole, QStringList(ekidList).join(QLatin1Char(',')) } });
    return id > 0 ? id : -1;
}

void GroupTransController::sendGroupTransMsg(
    QString strMsg, int msgtype, QStringList strExtraList, QUuid msgid, QString uuid)
{
    if (msgid.isNull())
        msgid = DataManager::getInstance()->createNewMsgId();
    // Read once, so that the record and the delivery name the same colleagues.
    const QStringList recipients = _recipients();
    // Just texts and shakes get their group record here. Files, pictures and voice clips get
    // theirs in sendGroupTransFile, before the upload.
    if (msgtype == ChatMsgType::Text || msgtype == ChatMsgType::Shake) {
        addGroupTransMsgRecord(strMsg, _ownEkid(), msgid, msgtype, recipients);
        getGroupTransMsgModel(_ownEkid(), 0);
    }
    _deliver({ { QStringLiteral("msgcontent"), strMsg }, { QStringLiteral("msgtype"), msgtype },
                 { QStringLiteral("extralist"), strExtraList }, { QStringLiteral("msgid"), QString() },
                 { QStringLiteral("uuid"), uuid } },
        recipients);
}

// Has the chat object's sendGroupMsg run as a task. The recipients are an argument and not taken
// from the selection, because an upload may finish long after the user has ticked other
// colleagues.
void GroupTransController::_deliver(const QVariantMap &message, const QStringList &recipients)
{
    // The task owns its copies of the arguments.
    EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->getEkAsyncTask(m_pChat, QStringLiteral("sendGroupMsg"), true,
        Q_ARG(QVariant, *new QVariant(message)), Q_ARG(QStringList, *new QStringList(recipients)));
}

// Once stored, the recipients' open chats show the records.
void GroupTransController::addMsgRecord(QVariant msg, QList<QString> ekidList)
{
    // Storing the copies runs as a task of its own, so they may not be in the table yet when this
    // method returns. Without recipients or a table nothing is started.
    MsgRecordTableModel *table = records();
    if (!table || ekidList.isEmpty())
        return;
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(table,
        QStringLiteral("insertMultiMsgRecord"), true, Q_ARG(QVariant, *new QVariant(msg)),
        Q_ARG(QStringList, *new QStringList(ekidList)));
    const QStringList recipients = ekidList;
    // The chat object may be gone when the task ends, and the guarded pointer then turns null and
    // the call is skipped. With this as the context, the connection also ends with the controller.
    QPointer<QObject> chat = m_pChat;
    connect(task, &QThread::finished, this, [chat, recipients] {
        if (chat)
            QMetaObject::invokeMethod(chat, "groupRecordsStored", Q_ARG(QStringList, recipients));
    });
    // Started after the connection is made, so that even a very short task cannot finish unheard.
    task->start(QThread::InheritPriority);
}

// There is one record model, made on the first call for the ekid given then. Later calls refresh
// and return the same model, whatever ekid they pass, until delGroupTransMsgModel removes it.
// Types other than 0 have no model.
QObject *GroupTransController::getGroupTransMsgModel(QString strEkid, int type)
{
    if (type != 0)
        return nullptr;
    if (!m_pRecordModel)
        m_pRecordModel = new MsgRecordListModel(strEkid, this);
    m_pRecordModel->refreshGroupTransModel();
    return m_pRecordModel;
}

void GroupTransController::delGroupTransMsgModel(QString strEkid)
{
    // A request for another ekid leaves the model alone, since a view may still be showing it.
    if (!m_pRecordModel || m_pRecordModel->peerEkid() != strEkid)
        return;
    delete m_pRecordModel;
    m_pRecordModel = nullptr;
}

// The record's row leaves the list; the rows around it stay where the user reads them.
void GroupTransController::delGroupTransMsgById(QString strEkid, int msgId)
{
    if (MsgRecordTableModel *table = records())
        table->delMsgRecordById(msgId, false);
    // With a matching model just the one row goes. Otherwise the model is made or refreshed from
    // the table, where the record is already deleted.
    if (m_pRecordModel && m_pRecordModel->peerEkid() == strEkid)
        m_pRecordModel->removeRecord(msgId);
    else
        getGroupTransMsgModel(strEkid, 0);
}

void GroupTransController::cleanGroupTransMsg(QString strEkid)
{
    // An empty ekid would clear every conversation.
    if (strEkid.isEmpty())
        return;
    if (MsgRecordTableModel *table = records())
        table->cleanMsgRecord(strEkid, GroupCategory);
    getGroupTransMsgModel(strEkid, 0);
}

bool GroupTransController::hasMoreRecord()
{
    return m_pRecordModel && m_pRecordModel->hasMoreRecords(GroupCategory);
}

void GroupTransController::getMoreRecord()
{
    if (!m_pRecordModel)
        return;
    m_pRecordModel->getMoreRecords(GroupCategory, 5);
}

QString GroupTransController::getGroupTransEmpName(QList<QString> ekidList)
{
    QStringList names;
    for (const QString &ekid : qAsConst(ekidList)) {
        // A colleague removed from the directory since keeps the name his records have.
        const QString name = MessageStore::knownName(ekid);
        // Someone without a known name is listed by ekid, so the text has one entry for each
        // recipient.
        names << (name.isEmpty() ? ekid : name);
    }
    return names.join(QLatin1Char(','));
}

QVariantList GroupTransController::getPreImageList(QString peerEkid, QString msgID)
{
    MsgRecordTableModel *table = records();
    return table ? table->getPreImageFileList(peerEkid, msgID, GroupCategory) : QVariantList();
}

QVariantList GroupTransController::getNextImageList(QString peerEkid, QString msgID)
{
    MsgRecordTableModel *table = records();
    return table ? table->getNextImageFileList(peerEkid, msgID, GroupCategory) : QVariantList();
}

QVariant GroupTransController::getImageFileInfo(int msgid)
{
    FileMsgTableModel *table = files();
    return table ? QVariant(table->getImageFileMsg(msgid, false, GroupCategory)) : QVariant(QVariantMap());
}

// ---- files, pictures and voice clips ----

int &GroupTransController::_slots(int msgtype)
{
    // Files have slots and a queue of their own, while pictures and voice clips share the other
    // pair. A row of large files therefore does not hold up a picture.
    return msgtype == ChatMsgType::File ? m_fileSlots : m_mediaSlots;
}

QList<int> &GroupTransController::_queue(int msgtype)
{
    return msgtype == ChatMsgType::File ? m_fileQueue : m_mediaQueue;
}

int GroupTransController::freeSlots(int msgtype) const
{
    return msgtype == ChatMsgType::File ? m_fileSlots : m_mediaSlots;
}

QList<int> GroupTransController::waitingIds(int msgtype) const
{
    return msgtype == ChatMsgType::File ? m_fileQueue : m_mediaQueue;
}

// Finds the member that belongs to the message type and makes its list on first use. An ekid
// passed later does not change a list that exists. Other types give null, which callers with a
// free choice of type have to check.
QObject *GroupTransController::getGroupTransFileModel(QString strEkid, int msgtype)
{
    FileListModel **list = msgtype == ChatMsgType::File ? &m_pFileModel
        : msgtype == ChatMsgType::Picture              ? &m_pImageModel
        : msgtype == ChatMsgType::Voice                ? &m_pAudioModel
                                                       : nullptr;
    if (!list)
        return nullptr;
    if (!*list)
        *list = new FileListModel(strEkid.isEmpty() ? _ownEkid() : strEkid, static_cast<unsigned char>(msgtype), this);
    return *list;
}

void GroupTransController::delGroupTransFileModel(QString strEkid, int msgtype)
{
    Q_UNUSED(strEkid)
    FileListModel **list = msgtype == ChatMsgType::File ? &m_pFileModel
        : msgtype == ChatMsgType::Picture              ? &m_pImageModel
        : msgtype == ChatMsgType::Voice                ? &m_pAudioModel
                                                       : nullptr;
    // A list with rows still shows transfers that report to it.
    if (!list || !*list || (*list)->rowCount() > 0)
        return;
    // The member is cleared along with the list, so the next getGroupTransFileModel makes a new
    // one instead of returning a dead pointer.
    delete *list;
    *list = nullptr;
}

int GroupTransController::getGroupTransFileCount(QString strEkid)
{
    // Asks the member directly, so that counting does not create a list. No list, or one for
    // another ekid, counts as 0.
    return m_pFileModel && m_pFileModel->id() == strEkid ? m_pFileModel->rowCount() : 0;
}

bool GroupTransController::getFileTypeIsDir(QList<QUrl> fileUrls)
{
    for (const QUrl &url : qAsConst(fileUrls)) {
        if (QFileInfo(url.toLocalFile()).isDir())
            return true;
    }
    return false;
}

// Each file is a send of its own, with its own record, row and upload, so one that fails does not
// affect the others.
void GroupTransController::sendGroupTransFiles(QList<QUrl> fileUrls, int msgtype, int second)
{
    for (const QUrl &url : qAsConst(fileUrls))
        sendGroupTransFile(url, msgtype, second);
}

// Stores the record and the attachment, adds the row, and uploads at once if a slot is free. An
// empty ekidList means the present selection; reSendFile passes the recipients of the old record
// instead.
void GroupTransController::sendGroupTransFile(QUrl fileUrl, int msgtype, int second, QList<QString> ekidList)
{
    const QString path = QDir::toNativeSeparators(fileUrl.toLocalFile());
    // A path the uploader is already busy with is refused before anything is written, so no record
    // or row has to be taken back.
    if (m_pFileTrans->isContainsFile(path)) {
        emit sysWarnMidDisplay(QStringLiteral("此文件正在发送，请稍后再试！"));
        return;
    }
    auto *list = static_cast<FileListModel *>(getGroupTransFileModel(_ownEkid(), msgtype));
    if (!list)
        return;
    SettingsController::getInstance()->setValue(QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString(),
        QStringLiteral("uploadpath"), QStringLiteral("filetranspath"));
    const QFileInfo info(path);
    const QString size = EkUtils::getFileSize(info.size());
    const QString created = createdText(info);
    const QString url = QUrl::fromLocalFile(path).toString();
    // One uuid for the record, the row and the upload. The row keeps it in its extra map, from
    // where a queued upload and the recipients' copies take it later.
    const QUuid uuid = DataManager::getInstance()->createNewMsgId();
    // The send's recipients travel with its upload: what is ticked later changes nothing.
    const QStringList recipients = ekidList.isEmpty() ? _recipients() : ekidList;
    // Comes first among the writes, because the attachment, the queue entry and the row all refer
    // to the record by this number.
    const int recordId = addGroupTransMsgRecord(QString(), _ownEkid(), uuid, msgtype, recipients);
    if (FileMsgTableModel *table = files())
        table->addFileMsg(info.fileName(), size, created, info.suffix(), url, recordId, GroupCategory, second,
            ServerTransfer, -1, 0);
    int &free = _slots(msgtype);
    // The slot is taken before the upload starts. With one slot free, the first file lowers it to
    // 0 and starts; the second finds 0 and its record number goes to the end of the queue.
    const bool start = free >= 1;
    if (start)
        --free;
    else
        _queue(msgtype).append(recordId);
    // The row begins with transfer id -1, whether it starts now or waits. cancelGroupTransFile
    // takes a negative id as the sign of a row still waiting.
    list->addFile(new File(-1, recordId, true, url, info.fileName(), QString(), created, info.suffix(), size,
        ServerTransfer,
        { { QStringLiteral("msgid"), uuid }, { QStringLiteral("second"), QString::number(second) },
            { RecipientsKey, recipients } },
        QStringLiteral("0B"), start ? L::connectingText() : L::queuedText(), QStringLiteral("0.0"), false, QString(), 0,
        -1));
    if (!start)
        return;
    // The new row is looked up by its record number, as it has no transfer id to be found by yet.
    const QModelIndex row = list->index(list->indexByMsgId(recordId), 0);
    const int id = m_pFileTrans->uploadFile(path, QString(), uuid.toString(), ServerTransfer);
    // A negative id means the uploader did not accept the file. _refused ends the row and also
    // gives back the slot taken above.
    if (id < 0) {
        _refused(list, row, msgtype);
        return;
    }
    list->setData(row, id, L::TransIdRole);
    // Reports are matched against this map, and slot_onTransStatusChanged ignores an id that is
    // not in it.
    m_transfers.insert(id, TransOwner { msgtype, list, list->id() });
}

// Gives one slot back and fills the free slots from the queue. It is to be called once for each
// upload that held a slot. Calling it for a row that was just waiting would hand out a slot that
// nobody had taken.
void GroupTransController::startFileTranFromQueue(QString strEkid, int type, int msgtype)
{
    Q_UNUSED(type)
    int &free = _slots(msgtype);
    // The cap keeps the count from growing past UploadSlots if a slot is returned while all are
    // free.
    free = qMin(int(UploadSlots), free + 1);
    QList<int> &queue = _queue(msgtype);
    // The starts are collected first and carried out after the queue has been worked off. A
    // refused upload calls this method again through _refused, which changes the same queue and
    // slot count; by then this loop no longer uses them.
    QList<QPair<FileListModel *, int>> starts;
    while (free > 0 && !queue.isEmpty()) {
        const int recordId = queue.takeFirst();
        // Pictures and voice clips share their queue.
        const QList<int> kinds = msgtype == ChatMsgType::File ? QList<int> { msgtype }
                                                               : QList<int> { ChatMsgType::Picture, ChatMsgType::Voice };
        for (int kind : kinds) {
            auto *list = static_cast<FileListModel *>(getGroupTransFileModel(strEkid, kind));
            // A slot is used up when the row is found. A number whose row has gone meanwhile is
            // dropped from the queue and costs nothing, so the loop goes on to the next.
            if (list->findFile(recordId)) {
                --free;
                starts.append({ list, recordId });
                break;
            }
        }
    }
    for (const auto &start : qAsConst(starts)) {
        FileListModel *list = start.first;
        const QModelIndex row = list->index(list->indexByMsgId(start.second), 0);
        if (!row.isValid())
            continue;
        const int id = m_pFileTrans->uploadFile(localPath(row.data(L::FilePathRole)),
            row.data(L::RemoteNameRole).toString(),
            row.data(L::ExtraRole).toMap().value(QStringLiteral("msgid")).toUuid().toString(), ServerTransfer);
        if (id < 0) {
            // The list's own kind is passed on and not msgtype, because the shared queue may have
            // brought up a voice clip after a picture ended.
            _refused(list, row, list->kind());
            continue;
        }
        list->setData(row, id, L::TransIdRole);
        list->setData(row, L::connectingText(), L::SpeedRole);
        m_transfers.insert(id, TransOwner { list->kind(), list, list->id() });
    }
}

// Collects from the row what is stored for the recipients as their copy of the message. It must be
// called while the row exists. Without a valid time the "datetime" entry is left out altogether,
// as when a send is refused or cancelled.
QVariantMap GroupTransController::_copyOf(
    const QModelIndex &row, int msgtype, int msgstate, const QDateTime &time) const
{
    const QVariantMap extra = row.data(L::ExtraRole).toMap();
    QVariantMap copy { { QStringLiteral("msgtype"), msgtype },
        { QStringLiteral("msgid"), extra.value(QStringLiteral("msgid")).toUuid().toString() },
        { QStringLiteral("msgstate"), msgstate }, { QStringLiteral("localname"), row.data(L::LocalNameRole) },
        { QStringLiteral("totalsize"), row.data(L::TotalSizeRole) },
        { QStringLiteral("createdate"), row.data(L::CreateDateRole) }, { QStringLiteral("suffix"), row.data(L::SuffixRole) },
        { QStringLiteral("filepath"), row.data(L::FilePathRole) },
        { QStringLiteral("second"), extra.value(QStringLiteral("second")).toInt() } };
    if (time.isValid())
        copy.insert(QStringLiteral("datetime"), time);
    return copy;
}

// Settles one send: attachment and record first, then the refresh of the record model, so that it
// reads the new state, and the row last. The record number is a parameter because the signal needs
// it after the row is gone. The slot is not given back here; that is up to the caller.
void GroupTransController::_endRow(
    FileListModel *list, const QModelIndex &row, int recordId, int msgstate, const QMap<int, QVariant> &attachment)
{
    if (FileMsgTableModel *table = files())
        table->updateOneRow(attachment, attachmentOf(recordId));
    if (MsgRecordTableModel *table = records())
        table->updateStateById(recordId, msgstate, false);
    if (m_pRecordModel)
        m_pRecordModel->refreshGroupTransModel();
    list->removeFile(row);
    emit list->sigRemoveFile(recordId);
}

// Handles an upload that the uploader did not accept, so no report will come for it. The copies
// are stored with message state 3 and file state 5, the state failedState gives an ordinary failed
// upload. The recipients have to be read before _endRow removes the row.
void GroupTransController::_refused(FileListModel *list, const QModelIndex &row, int msgtype)
{
    const int recordId = row.data(L::MsgIdRole).toInt();
    QVariantMap copy = _copyOf(row, msgtype, 3, QDateTime());
    copy.insert(QStringLiteral("filestate"), 5);
    addMsgRecord(copy, recipientsOf(row));
    _endRow(list, row, recordId, 3, { { F::FileStateRole, 5 } });
    // The refused send had taken a slot, so it is returned here and the next one in the queue can
    // start.
    startFileTranFromQueue(list->id(), ServerTransfer, msgtype);
}

// Takes the reports for uploads this controller started and ignores ids it does not know. The row
// may be missing even for a known id, so each case checks it before writing.
void GroupTransController::slot_onTransStatusChanged(EkFileTransItem item)
{
    if (!m_transfers.contains(item.transId))
        return;
    // A copy, because _release removes the map entry while the owner is still in use there.
    const TransOwner owner = m_transfers.value(item.transId);
    FileListModel *list = owner.model;
    const QModelIndex row = list ? list->modelIndexById(item.transId) : QModelIndex();
    // The texts for logging in, connecting and preparing are set for files alone. Pictures and
    // voice clips get speed, size and progress once data moves.
    const bool fileRow = row.isValid() && owner.kind == ChatMsgType::File;
    switch (item.status) {
    case EKSDK_NAMESPACE::StatusLoggingIn:
        if (fileRow) {
            list->setData(row, item.remoteName, L::RemoteNameRole);
            list->setData(row, L::connectingText(), L::SpeedRole);
        }
        break;
    case EKSDK_NAMESPACE::StatusConnecting:
        if (fileRow)
            list->setData(row, L::connectingText(), L::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusTransferring:
        if (row.isValid()) {
            list->setData(row, EkUtils::getFileTranSpeed(item.speed), L::SpeedRole);
            list->setData(row, EkUtils::getFileSize(item.doneBytes), L::DoneSizeRole);
            // An empty file is whole from the start.
            const double progress = item.totalBytes > 0 ? double(item.doneBytes) / double(item.totalBytes) : 1.0;
            // A fraction with three decimals: 512 of 2048 bytes gives "0.250".
            list->setData(row, QString::number(progress, 'f', 3), L::ProgressRole);
        }
        break;
    case EKSDK_NAMESPACE::StatusFinished:
        _finished(item, owner);
        break;
    case EKSDK_NAMESPACE::StatusCancelled:
        m_pFileTrans->remove(item.transId);
        m_transfers.remove(item.transId);
        break;
    case EKSDK_NAMESPACE::StatusFailed:
        _failed(item, owner);
        break;
    case EKSDK_NAMESPACE::StatusPreparing:
        if (fileRow)
            list->setData(row, QStringLiteral("文件加密中..."), L::SpeedRole);
        break;
    default:
        break;
    }
}

// Ends a successful transfer. For an upload the recipients' copies are stored and the message that
// points to the file is sent to them, then the row is ended with message state 1. The bookkeeping
// is released even if the row is no longer there.
void GroupTransController::_finished(const EkFileTransItem &item, const TransOwner &owner)
{
    FileListModel *list = owner.model;
    const QModelIndex row = list ? list->modelIndexById(item.transId) : QModelIndex();
    if (row.isValid()) {
        const int recordId = row.data(L::MsgIdRole).toInt();
        const QVariantMap extra = row.data(L::ExtraRole).toMap();
        QMap<int, QVariant> attachment { { F::FilePathRole, row.data(L::FilePathRole) } };
        if (item.mode == EKSDK_NAMESPACE::ModeUpload) {
            MediaMsgContent content;
            content.remoteName = item.remoteName;
            content.fileName = row.data(L::LocalNameRole).toString();
            content.sizeText = row.data(L::TotalSizeRole).toString();
            content.createDate = row.data(L::CreateDateRole).toString();
            content.suffix = row.data(L::SuffixRole).toString();
            // The length is sent for voice clips alone. The other kinds send 0, whatever their
            // extra map says.
            content.seconds = owner.kind == ChatMsgType::Voice ? extra.value(QStringLiteral("second")).toUInt() : 0;
            if (owner.kind == ChatMsgType::Picture)
                attachment.insert(F::ProgressRole, 100);
            QVariantMap copy = _copyOf(row, owner.kind, 1, RecordTime::ofEndedTransfer(owner.kind, true, item));
            copy.insert(QStringLiteral("filestate"), 0);
            // Taken from the row, so the copies and the message go to the colleagues chosen at the
            // time of sending.
            const QStringList recipients = recipientsOf(row);
            addMsgRecord(copy, recipients);
            // The file was uploaded once, and all recipients are given the same remote name as the
            // message content.
            _deliver({ { QStringLiteral("msgcontent"), item.remoteName }, { QStringLiteral("msgtype"), owner.kind },
                         { QStringLiteral("extralist"), content.extraList() }, { QStringLiteral("msgid"), QString() },
                         { QStringLiteral("uuid"), QString() } },
                recipients);
            attachment.insert(F::FileStateRole, 0);
        }
        _endRow(list, row, recordId, 1, attachment);
    }
    // The row may have been removed by _endRow, but a plain QModelIndex does not notice that.
    // isValid therefore still tells whether the row was found at the start; its data must not be
    // read any more.
    _release(item.transId, owner, row.isValid());
}

// Ends a failed transfer: copies with message state 3 are stored for the recipients, then the
// group record is either deleted or marked as failed. As in _finished, the release comes last and
// runs without a row too.
void GroupTransController::_failed(const EkFileTransItem &item, const TransOwner &owner)
{
    FileListModel *list = owner.model;
    const QModelIndex row = list ? list->modelIndexById(item.transId) : QModelIndex();
    if (row.isValid()) {
        const int recordId = row.data(L::MsgIdRole).toInt();
        const int filestate = failedState(item.result, item.mode);
        QMap<int, QVariant> attachment { { F::FilePathRole, row.data(L::FilePathRole) } };
        QVariantMap copy = _copyOf(row, owner.kind, 3, RecordTime::ofEndedTransfer(owner.kind, true, item));
        // With -1 the file state is left out of both maps, so the attachment keeps the one it has.
        if (filestate >= 0) {
            attachment.insert(F::FileStateRole, filestate);
            copy.insert(QStringLiteral("filestate"), filestate);
        }
        addMsgRecord(copy, recipientsOf(row));
        // With this result the group record and its attachment are deleted instead of being
        // marked, so there is nothing left to send again. Other results keep the record with state
        // 3.
        if (item.result == 20) {
            if (MsgRecordTableModel *table = records())
                table->delMsgRecordById(recordId, true);
            if (FileMsgTableModel *table = files())
                table->deleteOneRow(attachmentOf(recordId));
            if (m_pRecordModel)
                m_pRecordModel->refreshGroupTransModel();
            list->removeFile(row);
            emit list->sigRemoveFile(recordId);
        } else {
            _endRow(list, row, recordId, 3, attachment);
        }
    }
    _release(item.transId, owner, row.isValid());
}

// Forgets the transfer at the uploader and in the map before the queue moves on, so the next
// upload starts with the old one out of the way.
void GroupTransController::_release(int transId, const TransOwner &owner, bool rowFound)
{
    m_pFileTrans->remove(transId);
    m_transfers.remove(transId);
    // A row already gone (cancelled) gave its slot back then.
    if (rowFound)
        startFileTranFromQueue(owner.peer, ServerTransfer, owner.kind);
}

void GroupTransController::cancelGroupTransFile(QString strEkid, int index)
{
    auto *list = static_cast<FileListModel *>(getGroupTransFileModel(strEkid, ChatMsgType::File));
    const QModelIndex row = list->index(index, 0);
    if (!row.isValid())
        return;
    const int transId = row.data(L::TransIdRole).toInt();
    const int recordId = row.data(L::MsgIdRole).toInt();
    const int filestate = row.data(L::SendRole).toBool() ? 2 : 3;
    // Copy, file state and path are taken from the row before anything is cancelled or removed, as
    // the row cannot be read afterwards.
    QVariantMap copy = _copyOf(row, ChatMsgType::File, 3, QDateTime());
    copy.insert(QStringLiteral("filestate"), filestate);
    const QMap<int, QVariant> attachment { { F::FilePathRole, row.data(L::FilePathRole) },
        { F::FileStateRole, filestate } };
    // A waiting send has no transfer and holds no slot. Its number leaves the queue, and
    // startFileTranFromQueue is not called, since that would add a slot this row had not taken.
    if (transId < 0) {
        m_fileQueue.removeOne(recordId);
        addMsgRecord(copy, recipientsOf(row));
        _endRow(list, row, recordId, 3, attachment);
        return;
    }
    m_pFileTrans->cancel(transId);
    if (!m_transfers.contains(transId))
        return;
    const int kind = m_transfers.value(transId).kind;
    addMsgRecord(copy, recipientsOf(row));
    _endRow(list, row, recordId, 3, attachment);
    // This send was under way and held a slot, which goes to the next in the queue.
    startFileTranFromQueue(strEkid, ServerTransfer, kind);
}

void GroupTransController::cancelGroupTransFiles(QString strEkid)
{
    auto *list = static_cast<FileListModel *>(getGroupTransFileModel(strEkid, ChatMsgType::File));
    // Counts down because each cancel can remove its row, and the rows still to come must keep
    // their numbers.
    for (int row = list->rowCount() - 1; row >= 0; --row)
        cancelGroupTransFile(strEkid, row);
}

// Sends a stored group message again to its former recipients. It returns 0 after handing the file
// on, 1 without a record or recipients, 2 while the file is still in the list and 3 when it no
// longer exists. These checks come before the first delete, so a refused request changes nothing.
int GroupTransController::reSendFile(int fileID, int msgID, int msgtype)
{
    MsgRecordTableModel *table = records();
    const QVariantMap info = table ? table->getFileInfoById(msgID) : QVariantMap();
    // Empty parts are skipped, so an empty text gives no recipients at all instead of one with an
    // empty ekid.
    const QStringList recipients = info.value(QStringLiteral("gtekidlist")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A record without its recipients would go to whoever is ticked now.
    if (info.isEmpty() || recipients.isEmpty())
        return 1;
    if (msgtype == ChatMsgType::File) {
        auto *list = static_cast<FileListModel *>(
            getGroupTransFileModel(info.value(QStringLiteral("ekid")).toString(), msgtype));
        // Just files are checked against their list. A row with this record number means the
        // earlier send is still waiting or running.
        if (list->findFile(msgID))
            return 2;
    }
    const QUrl url(info.value(QStringLiteral("filepath")).toString());
    if (!QFileInfo::exists(url.toLocalFile()))
        return 3;
    table->delMsgRecordById(msgID, false);
    if (FileMsgTableModel *attachments = files())
        attachments->delFileMsgRecordById(fileID);
    sendGroupTransFile(url, msgtype, 0, recipients);
    return 0;
}
