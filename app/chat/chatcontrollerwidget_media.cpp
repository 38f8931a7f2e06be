// Sending files, folders, pictures and voice clips, and recording a file whose transfer ended.
#include "chatcontrollerwidget.h"

#include "chatmsgtype.h"
#include "datamanager.h"
#include "ekenterprise.h"
#include "ekfiletransfermanager.h"
#include "eklog.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgbaselistmodel.h"
#include "msgrecordtablemodel.h"
#include "settingscontroller.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using EKSDK_NAMESPACE::EkUtils;
using F = FileMsgTableModel;

namespace {

// A row listed with type -1 has no upload yet: its transfer id stays 0 until onOnlinePlatform
// picks a type, starts the upload and writes both into the row. Rows listed with another type
// already carry a running or queued transfer.
const signed char NotChosen = -1;
const int ServerTransfer = 2;
const QString BusyText = QStringLiteral("此文件正在发送，请稍后再试！");
const QString FolderOfflineText = QStringLiteral("文件夹传输失败，对方不在线或多平台在线。 文件夹不支持离线传输!");

QString createdText(const QFileInfo &info)
{
    // Not every file system records a creation time; the last change stands in for it there, so
    // the text is not left empty.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    return created.toString(QStringLiteral("yyyy-MM-dd"));
}

QString suffixOf(const QString &name)
{
    // Takes what follows the last dot, without the dot: "a.tar.gz" gives "gz", "README" gives an
    // empty text.
    return name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1) : QString();
}

QString localPath(const QUrl &url)
{
    // A URL that is not a local file gives an empty path, which _removeEmptyFile tests for.
    return QDir::toNativeSeparators(url.toLocalFile());
}

} // namespace

void ChatControllerWidget::sendFiles(
    QString strEkid, QList<QUrl> urls, int onLineState, EkMessageType msgType, int nSecond, int nSign)
{
    // Filtering comes first, so a selection with nothing sendable neither asks for platforms nor
    // lists a row.
    QList<QUrl> files;
    _removeEmptyFile(urls, files);
    if (files.isEmpty())
        return;
    if (msgType == ChatMsgType::File) {
        if (onLineState == -1)
            _askPlatforms(strEkid);
        _showFileTransfer(strEkid, files, static_cast<signed char>(onLineState));
        return;
    }
    // The length is clamped before the cast, as -1 would turn into 4294967295 as uint.
    for (const QUrl &url : qAsConst(files))
        sendImageAudioFile(strEkid, url, msgType, uint(qMax(0, nSecond)), nSign);
}

void ChatControllerWidget::_askPlatforms(const QString &ekid)
{
    // The upload does not start here: onOnlinePlatform starts it for the rows still waiting at -1.
    enterpriseFacade->getEmpState(QVariantMap { { QStringLiteral("getekid"), ekid } });
}

void ChatControllerWidget::_removeEmptyFile(const QList<QUrl> &urls, QList<QUrl> &out)
{
    // Paths that are empty or do not exist are dropped without a word; empty files and folders are
    // dropped with a warning. The order of the rest is kept.
    for (const QUrl &url : urls) {
        const QString path = localPath(url);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists())
            continue;
        if (info.isDir()) {
            // Only the top level is looked at: a folder holding nothing but an empty subfolder has
            // one entry and passes.
            if (QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
                emit sigWarning(QStringLiteral("空文件夹不能传输: ") + path);
            else
                out << url;
        } else if (info.size() == 0) {
            emit sigWarning(QStringLiteral("空文件不能传输，请检查文件!"));
        } else {
            out << url;
        }
    }
}

void ChatControllerWidget::_rememberUploadFolder(const QString &path)
{
    // The containing folder is stored, as a URL text: for /a/b it is /a, whether b is a file or a
    // folder.
    SettingsController::getInstance()->setValue(
        QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString(), QStringLiteral("uploadpath"),
        QStringLiteral("filetranspath"));
}

QString ChatControllerWidget::_queuedSpeed(uint transferId)
{
    // The id is tested first because 0 means that no transfer exists; such a row shows the
    // connecting text, and the manager is not asked about it.
    return transferId != 0 && _transferManager()->transferStatus(transferId) == 0 ? FileListModel::queuedText()
                                                                                 : FileListModel::connectingText();
}

int ChatControllerWidget::_showFileTransfer(const QString &ekid, const QList<QUrl> &urls, signed char type)
{
    // Lists each path as a row of the peer's file list. No chat record is written here:
    // _addDatabaseFileMessage makes it from the row once the transfer has ended. A path that is
    // refused is skipped and the others go on.
    FileListModel *list = fileListModel(ekid, ChatMsgType::File);
    const int before = list->rowCount();
    QString folder;
    int listed = 0;
    for (const QUrl &url : urls) {
        const QString path = localPath(url);
        const QFileInfo info(path);
        if (!info.exists()) {
            EkLog_Error(QStringLiteral("eksdk"),
                QStringLiteral("ChatControllerWidget::showFileTransfer: file is not exist! -- ") + path);
            continue;
        }
        // Files picked together mostly share a folder, so the setting is written only when the
        // folder differs from that of the file before.
        if (info.absolutePath() != folder) {
            folder = info.absolutePath();
            _rememberUploadFolder(path);
        }
        const bool dir = info.isDir();
        // A folder's own file size says nothing about its contents, so they are added up; what the
        // count left out is noted on the row through LeftOutKey.
        const MessageStore::FolderContents contents = dir ? MessageStore::folderContents(path) : MessageStore::FolderContents();
        const QString size = EkUtils::getFileSize(dir ? contents.size : info.size());
        const int placeholder = list->createInitailMsgId();
        // The same uuid goes to the upload, the row and later the stored record, which ties the
        // three together. The placeholder only numbers the row until a record id exists.
        const QString uuid = DataManager::getInstance()->createNewMsgId().toString();
        uint transferId = 0;
        if (type != NotChosen) {
            if (type == ServerTransfer && dir) {
                emit sigWarning(FolderOfflineText);
                continue;
            }
            transferId = _transferManager()->uploadFile(path, uuid, quint8(type));
            // Id 0 means the manager did not take the file; no row is made, as no transfer would
            // ever report on it.
            if (transferId == 0) {
                emit sigWarning(BusyText);
                continue;
            }
        }
        auto *row = new File(int(transferId), placeholder, true, QUrl::fromLocalFile(path).toString(), info.fileName(),
            QString(), createdText(info), suffixOf(info.fileName()), size, type,
            QVariantMap { { FileListModel::LeftOutKey, FileListModel::leftOutText(contents.leftOut) } }, QStringLiteral("0B"),
            _queuedSpeed(transferId), QStringLiteral("0.0"), false, uuid, 0, -1);
        row->setItemType(dir);
        list->addFile(row);
        ++listed;
    }
    // The view is opened only when the list goes from empty to filled: three files added to an
    // empty list emit this once, files joining existing rows do not.
    if (before == 0 && list->rowCount() > 0)
        emit openFileTransView(ekid);
    return listed;
}

void ChatControllerWidget::sendImageAudioFile(QString strEkid, QUrl url, EkMessageType msgType, uint nSecond, int nSign)
{
    _sendImageAudio(strEkid, url, msgType, nSecond, nSign);
}

bool ChatControllerWidget::_sendImageAudio(
    const QString &ekid, const QUrl &url, EkMessageType msgType, uint nSecond, int nSign)
{
    // Unlike a file, a picture or voice clip gets its chat record before the upload, so the
    // conversation has it at once and the transfer row carries the real record id instead of a
    // placeholder. The upload always uses the file server type.
    const QString path = localPath(url);
    const QFileInfo info(path);
    _rememberUploadFolder(path);
    const QString size = EkUtils::getFileSize(info.size());
    const QString created = createdText(info);
    const QUuid uuid = DataManager::getInstance()->createNewMsgId();
    const QString fileUrl = QUrl::fromLocalFile(path).toString();
    const QString suffix = suffixOf(info.fileName());
    const int id = addSendMsgRecord(QString(), ekid, uuid, msgType, 0, true, nSign);
    if (fileMsgTable) {
        fileMsgTable->addFileMsg(
            info.fileName(), size, created, suffix, fileUrl, id, 0, int(nSecond), ServerTransfer, -1, 0);
    }
    const uint transferId = _transferManager()->uploadFile(path, uuid.toString(), ServerTransfer);
    if (transferId == 0) {
        emit sigWarning(BusyText);
        return false;
    }
    // The list is null for a type other than voice, picture or file.
    if (FileListModel *list = fileListModel(ekid, msgType)) {
        list->addFile(new File(int(transferId), id, true, fileUrl, info.fileName(), QString(), created, suffix, size,
            ServerTransfer, QVariantMap(), QStringLiteral("0B"), QStringLiteral("0KB/s"), QStringLiteral("0.0"), false,
            uuid.toString(), nSecond, -1));
    }
    // Comes last, so that the view reads the item again when its attachment and transfer row are
    // in place.
    if (MsgBaseListModel *model = _madeModel(ekid))
        emit model->sigUpdateItem(uuid.toString());
    return true;
}

void ChatControllerWidget::onOnlinePlatform(const QString &ekid, const QList<int> &platforms)
{
    // Type 0 needs exactly one platform, and that one must be 1: {1} gives 0, while {}, {2} and
    // {1, 2} give the file server.
    const quint8 type = platforms.size() == 1 && platforms.first() == 1 ? 0 : ServerTransfer;
    FileListModel *list = fileListModel(ekid, ChatMsgType::File);
    // Runs from the end because rows are removed on the way: taking out row 1 of 0 to 2 moves row
    // 2 to 1, which has been visited already.
    for (int row = list->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = list->index(row, 0);
        // Rows with a type are left alone, so a further answer for the same peer does not upload
        // them twice.
        if (index.data(FileListModel::FileTranTypeRole).toInt() != NotChosen)
            continue;
        // Read before any removal, since the signal needs the id when the index no longer leads to
        // this row.
        const int msgid = index.data(FileListModel::MsgIdRole).toInt();
        if (type == ServerTransfer && index.data(FileListModel::ItemTypeIsDirRole).toBool()) {
            emit sigWarning(FolderOfflineText);
            list->removeFile(index);
            emit list->sigRemoveFile(msgid);
            continue;
        }
        const QString path = localPath(QUrl(index.data(FileListModel::FilePathRole).toString()));
        const uint id = _transferManager()->uploadFile(path, index.data(FileListModel::UuidRole).toString(), type);
        if (id == 0) {
            emit sigWarning(BusyText);
            list->removeFile(index);
            emit list->sigRemoveFile(msgid);
            continue;
        }
        // Otherwise the row keeps the connecting text it was listed with.
        if (_transferManager()->transferStatus(id) == 0)
            list->setData(index, FileListModel::queuedText(), FileListModel::SpeedRole);
        // Set only after the upload was accepted. The type takes the row out of the waiting ones;
        // the id lets transfer reports find it.
        list->setData(index, type, FileListModel::FileTranTypeRole);
        list->setData(index, id, FileListModel::TransIdRole);
    }
}

void ChatControllerWidget::_addDatabaseFileMessage(
    const QString &ekid, int row, unsigned char msgstate, const QDateTime &serverTime)
{
    if (row < 0) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::_addDatabaseFileMessage:  parameter error!"));
        return;
    }
    FileListModel *list = fileListModel(ekid, ChatMsgType::File);
    const QModelIndex index = list->index(row, 0);
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("ChatControllerWidget::_addDatabaseFileMessage : QModelIndex is invalid!"));
        return;
    }
    // Reads the row live through the index, so every value must be fetched before removeFile
    // below.
    auto value = [&index](int role) { return index.data(role); };
    const QString uuid = value(FileListModel::UuidRole).toString();
    int id = addSendMsgRecord(
        value(FileListModel::RemoteNameRole).toString(), ekid, QUuid(uuid), ChatMsgType::File, msgstate, true, 0);
    // -1 also comes back when the record is stored already. The attachment is skipped then, but
    // the row still leaves the list.
    if (id == -1) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("ChatControllerWidget::_addDatabaseFileMessage: message id is -1!"));
    } else {
        // addSendMsgRecord stores the record as sent; a row of a received file has that flag
        // turned back.
        if (!value(FileListModel::SendRole).toBool())
            msgRecordTable->updateOneRow({ { MsgRecordTableModel::SendRole, 0 } }, { { MsgRecordTableModel::IdRole, id } });
        const QUrl url(value(FileListModel::FilePathRole).toString());
        const QString name = QFileInfo(url.toLocalFile()).fileName();
        fileMsgTable->addFileMsg(name, value(FileListModel::TotalSizeRole).toString(),
            value(FileListModel::CreateDateRole).toString(), suffixOf(name), url.toString(), id, 0, 0,
            int(static_cast<unsigned char>(value(FileListModel::FileTranTypeRole).toInt())),
            value(FileListModel::TransferResultRole).toInt(), 0);
        // Adds the columns addFileMsg is not given. Category and account are part of the key
        // besides the record id, so that other attachments with the same id stay untouched. The
        // progress is normalised on the way: "100.0" becomes "100".
        fileMsgTable->updateOneRow({ { F::ProgressRole, QString::number(value(FileListModel::ProgressRole).toDouble()) },
                                       { F::DoneSizeRole, value(FileListModel::DoneSizeRole) },
                                       { F::OrgIdRole, MessageStore::orgId() } },
            { { F::MsgIdRole, id }, { F::CategoryRole, 0 }, { F::LoginEkidRole, MessageStore::ownEkid() } });
        // Through the file server it takes the server's time; sent directly, the time the service
        // gave its offer, which the receiver's record bears.
        const QDateTime offered = value(FileListModel::ExtraRole).toMap().value(_offeredAtKey()).toDateTime();
        // With neither time valid, the record keeps the one it was inserted with.
        const QDateTime time = serverTime.isValid() ? serverTime : offered;
        if (time.isValid())
            msgRecordTable->updateTimeById(id, time);
    }
    list->removeFile(index);
    // The view is told only now, when record, attachment and time are complete, and finds the
    // record by its uuid. Without a model nothing is made for it.
    if (MsgBaseListModel *model = _madeModel(ekid))
        emit model->sigAddItemToList(uuid, -1);
    emit list->sigRemoveFile(id);
    // The conversation's line follows its newest record, this file.
    MessageListController::getInstance()->refreshSpecifiedMessage(ekid, 0);
}

qint64 ChatControllerWidget::getDirSize(QString path)
{
    // The same count as in _showFileTransfer, so both give the same size for a folder.
    return MessageStore::folderContents(path).size;
}
