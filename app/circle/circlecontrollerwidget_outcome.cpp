// The transfer manager's reports on circle transfers: progress, and what an ended transfer leaves.
#include "circlecontrollerwidget.h"

#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "eklog.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "recordtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using EKSDK_NAMESPACE::EKFileTransferItem;
using EKSDK_NAMESPACE::EkUtils;
using F = FileMsgTableModel;
using L = FileListModel;
using R = CircleMsgTableModel;

namespace {

enum { Voice = 1, Picture = 2, FileKind = 3 };
// The message state that a finished upload must not overwrite with the done state.
const int NotSent = 6;
// Key in a list entry's extra map; its value is the path of the old file that a repeated download
// is to replace.
const QString ReplaceKey = QStringLiteral("replace");

} // namespace

// Files, pictures and voice are held in separate lists, and a report carries only the transfer id,
// so all three are searched. Null means that none of them holds it.
FileListModel *CircleControllerWidget::_fileListModelByTransferId(uint id)
{
    return FileListModel::holdingTransfer({ &m_listFileModel, &m_listImageModel, &m_listAudioModel }, id);
}

void CircleControllerWidget::slot_onTransStatusChanged(EKFileTransferItem item)
{
    // 0 is never a usable transfer id: the history code takes the same value as a transfer that
    // did not start.
    if (item.nTransferId == 0) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("CircleControllerWidget::slot_onTransStatusChanged: transfer id is 0"));
        return;
    }
    FileListModel *list = _fileListModelByTransferId(item.nTransferId);
    // A transfer that no circle list holds is not handled here, so it is ignored without a log
    // entry.
    if (!list)
        return;
    const QModelIndex index = list->modelIndexById(int(item.nTransferId));
    if (!index.isValid()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("CircleControllerWidget::slot_onTransStatusChanged: index is invalid!"));
        return;
    }
    const bool file = list->kind() == FileKind;
    switch (item.eStatus) {
    // Logging in is the state that runs the full connecting step, remote name included; the
    // connecting state below only changes the text shown for files.
    case EKSDK_NAMESPACE::StatusLoggingIn:
        _onFileStatusConnecting(item);
        break;
    case EKSDK_NAMESPACE::StatusConnecting:
        if (file)
            list->setData(index, L::connectingText(), L::SpeedRole);
        break;
    case EKSDK_NAMESPACE::StatusTransferring:
        _onFileStatusTransfering(item);
        break;
    case EKSDK_NAMESPACE::StatusFinished:
        _onFileStatusSuccess(item);
        break;
    case EKSDK_NAMESPACE::StatusFailed:
        _onFileStatusFailed(item);
        break;
    case EKSDK_NAMESPACE::StatusPreparing:
        if (file)
            list->setData(index, QStringLiteral("文件加密中..."), L::SpeedRole);
        break;
    default:
        break;
    }
}

void CircleControllerWidget::_onFileStatusConnecting(const EKFileTransferItem &item)
{
    FileListModel *list = _fileListModelByTransferId(item.nTransferId);
    const QModelIndex index = list ? list->modelIndexById(int(item.nTransferId)) : QModelIndex();
    if (!index.isValid())
        return;
    // The remote name is kept in the entry, and for an upload it also becomes the text of the
    // stored message.
    list->setData(index, item.strRemoteName, L::RemoteNameRole);
    list->setData(index, L::connectingText(), L::SpeedRole);
    if (item.eMode == EKSDK_NAMESPACE::ModeUpload) {
        m_pCircleMsgTable->updateOneRow(
            { { R::MsgRole, item.strRemoteName } }, { { R::IdRole, index.data(L::MsgIdRole).toInt() } });
    }
}

void CircleControllerWidget::_onFileStatusTransfering(const EKFileTransferItem &item)
{
    FileListModel *list = _fileListModelByTransferId(item.nTransferId);
    const QModelIndex index = list ? list->modelIndexById(int(item.nTransferId)) : QModelIndex();
    if (!index.isValid())
        return;
    const QString progress = FileListModel::progressText(item.nTransferredSize, item.nTotalSize);
    list->setData(index, EkUtils::getFileTranSpeed(item.dSpeed), L::SpeedRole);
    list->setData(index, EkUtils::getFileSize(qint64(item.nTransferredSize)), L::DoneSizeRole);
    list->setData(index, progress, L::ProgressRole);
    // The progress is a fraction kept as text, and the signal wants a percentage: 0.25 is sent as
    // 25.
    if (list->kind() == Picture)
        emit downloadImageProcess(index.data(L::MsgIdRole).toInt(), progress.toDouble() * 100);
    // Voice and pictures have their chat bubble updated at every report; files do not.
    if (list->kind() != FileKind)
        emit getMsgModel(list->id(), 0)->sigUpdateItem(index.data(L::UuidRole).toString());
}

// A finished upload sends its circle message; a message the library could not send (not logged
// in) keeps that state rather than turning done.
void CircleControllerWidget::_onFileStatusSuccess(const EKFileTransferItem &item)
{
    FileListModel *list = _fileListModelByTransferId(item.nTransferId);
    const QModelIndex index = list ? list->modelIndexById(int(item.nTransferId)) : QModelIndex();
    if (!index.isValid())
        return;
    // The ids are copied out first because removing the entry at the end makes the index unusable.
    const int rowId = index.data(L::MsgIdRole).toInt();
    const QString circleid = list->id();
    const QString uuid = index.data(L::UuidRole).toString();
    const bool upload = item.eMode == EKSDK_NAMESPACE::ModeUpload;
    if (upload) {
        // The order is fixed: local name, size, date and suffix at 0 to 3, as
        // slot_onGetRoamFileMsg reads them. Voice adds its seconds at 4, which moves the remote
        // name to 5; for the other kinds it stands at 4.
        QStringList extra { index.data(L::LocalNameRole).toString(), index.data(L::TotalSizeRole).toString(),
            index.data(L::CreateDateRole).toString(), index.data(L::SuffixRole).toString() };
        if (list->kind() == Voice)
            extra << QString::number(index.data(L::AudioSecondRole).toUInt());
        extra << item.strRemoteName;
        sendCircleMsg(circleid, item.strRemoteName, list->kind(), extra, rowId, QUuid(uuid));
    } else {
        _replaceRedownloaded(index);
    }
    const bool picture = list->kind() == Picture;
    const int imagetype = index.data(L::ImageTypeRole).toInt();
    // A picture can have a thumbnail record and a full one under the same message id, so a
    // downloaded picture names which of them to update; -1 is passed in all other cases. The file
    // state becomes 0 after an upload and 1 after a download.
    _updateAttachment(rowId,
        { { F::FilePathRole, index.data(L::FilePathRole) }, { F::FileStateRole, upload ? 0 : 1 },
            { F::ProgressRole, 1 }, { F::DoneSizeRole, EkUtils::getFileSize(qint64(item.nTotalSize)) } },
        !upload && picture ? imagetype : -1);
    // Only the full picture is announced, not its thumbnail; the second argument is 0 for success
    // and 1 in the failure handler.
    if (!upload && picture && imagetype == 0)
        emit downloadImageFileOver(rowId, 0);
    // Read after sendCircleMsg, which may have just left the message in this state. An upload
    // whose message is at 6 stays at 6; any other ended transfer sets 1.
    const bool notSent = m_pCircleMsgTable->dataById(rowId, R::MsgStateRole).toInt() == NotSent;
    m_pCircleMsgTable->updateStateById(rowId, upload && notSent ? NotSent : 1, false);
    _takeServerTime(rowId, list->kind(), upload, item);
    emit getMsgModel(circleid, 0)->sigUpdateItem(uuid);
    _refreshRecent(circleid);
    // The entry goes last, since the steps above still read from it; the signal then carries the
    // message id, as the index no longer points to it.
    list->removeFile(index);
    emit list->sigRemoveFile(rowId);
}

void CircleControllerWidget::_onFileStatusFailed(const EKFileTransferItem &item)
{
    FileListModel *list = _fileListModelByTransferId(item.nTransferId);
    const QModelIndex index = list ? list->modelIndexById(int(item.nTransferId)) : QModelIndex();
    if (!index.isValid())
        return;
    const int rowId = index.data(L::MsgIdRole).toInt();
    const int imagetype = index.data(L::ImageTypeRole).toInt();
    const QVariantMap extra = index.data(L::ExtraRole).toMap();
    // A failed re-download leaves the file it was to replace; its partial copy goes.
    if (extra.contains(ReplaceKey))
        QFile::remove(extra.value(ReplaceKey).toString() + QStringLiteral(".ekredown"));
    // The part received stays with its progress: the bubble offers to go on from there.
    _updateAttachment(rowId,
        { { F::FilePathRole, index.data(L::FilePathRole) }, { F::FileStateRole, int(item.eResult) },
            { F::ProgressRole, FileListModel::progressText(item.nTransferredSize, item.nTotalSize).toDouble() } },
        imagetype);
    // State 3 marks the message as failed, for uploads and downloads alike.
    m_pCircleMsgTable->updateStateById(rowId, 3, false);
    _takeServerTime(rowId, list->kind(), item.eMode == EKSDK_NAMESPACE::ModeUpload, item);
    // A failed thumbnail or upload is not announced; only the download of the full picture is.
    if (item.eMode == EKSDK_NAMESPACE::ModeDownload && list->kind() == Picture && imagetype == 0)
        emit downloadImageFileOver(rowId, 1);
    const QString circleid = list->id();
    emit getMsgModel(circleid, 0)->sigUpdateItem(index.data(L::UuidRole).toString());
    _refreshRecent(circleid);
    list->removeFile(index);
    emit list->sigRemoveFile(rowId);
}

// The record of an ended transfer takes the time RecordTime gives it.
void CircleControllerWidget::_takeServerTime(int rowId, int kind, bool upload, const EKFileTransferItem &item)
{
    const QDateTime time = RecordTime::ofEndedTransfer(kind, upload, item);
    // Without a valid time the record keeps the one it has.
    if (time.isValid())
        updateTimeById(rowId, time);
}

// The whole new copy takes the place of the old file, which stayed until now.
void CircleControllerWidget::_replaceRedownloaded(const QModelIndex &index)
{
    // An ordinary download has no such path, and there is nothing to swap.
    const QString replaced = index.data(L::ExtraRole).toMap().value(ReplaceKey).toString();
    if (replaced.isEmpty())
        return;
    const QString downloaded = replaced + QStringLiteral(".ekredown");
    // Both must hold, or neither file is touched: the new copy is there as a file, and the old
    // path passes _isOwnFolderFile. For "a.png" the copy is "a.png.ekredown", the same name the
    // failure handler removes.
    if (!QFileInfo(downloaded).isFile() || !_isOwnFolderFile(replaced))
        return;
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(replaced);
    QFile::rename(downloaded, replaced);
}
