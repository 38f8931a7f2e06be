#include "filesharecontroller.h"

#include "filesharemsgtablemodel.h"
#include "foldersharetablemodel.h"
#include "settingscontroller.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

void FileShareController::sendFolder(
    QString strRoomId, QUrl folderUrl, int sharetype, QVariantList sharelist, QString sharepath)
{
    FolderUpload upload;
    upload.plan = ShareFolderPlan::of(folderUrl.toLocalFile());
    if (upload.plan.folders.isEmpty())
        return;
    upload.roomId = strRoomId;
    upload.space = spaceRoom(sharetype, sharelist);
    upload.sharetype = sharetype;
    upload.shareList = sharelist;
    upload.parentId = sharepath;
    upload.localParent = QFileInfo(QDir::cleanPath(folderUrl.toLocalFile())).absolutePath();
    // Every file is recorded now, its folder not known yet: a run that ends before the file went up
    // leaves it listed, and the next log-in shows it failed instead of a folder that looks complete.
    for (const ShareFolderPlan::File &file : upload.plan.files) {
        upload.records << recordUpload(
            QUrl::fromLocalFile(file.path), QString(), sharetype, sharelist, QString(), false, FSOrg);
    }
    m_folderUploads << upload;
    if (m_folderUploads.size() == 1)
        continueFolderUploads();
}

bool FileShareController::folderUploadRunning() const
{
    return !m_folderUploads.isEmpty();
}

void FileShareController::cancelFolderUploads()
{
    while (!m_folderUploads.isEmpty())
        endFileRecords(m_folderUploads.takeFirst(), FileShareMsgTableModel::UploadCancelled);
}

// The records of a folder upload's files that will not go up.
void FileShareController::endFileRecords(const FolderUpload &upload, int state)
{
    for (const int msgid : upload.records)
        recordTable()->setOutcome(msgid, state, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (!upload.records.isEmpty())
        refreshRecords();
}

QString FileShareController::parentIdIn(const FolderUpload &upload, const QString &relative)
{
    const QString parent = ShareFolderPlan::parentOf(relative);
    return parent.isEmpty() ? upload.parentId : upload.ids.value(parent);
}

// Makes the folders of the running upload one after the other, each once the service has given
// its parent an id; a folder of that name already there is taken as it is. An upload whose folders
// are all there queues its files and the next upload starts.
void FileShareController::continueFolderUploads()
{
    while (!m_folderUploads.isEmpty()) {
        FolderUpload &upload = m_folderUploads.first();
        const QStringList &folders = upload.plan.folders;
        while (upload.made < folders.size()) {
            const QString relative = folders.at(upload.made);
            const QString parentId = parentIdIn(upload, relative);
            const QString name = ShareFolderPlan::nameOf(relative);
            const QString stored = folderTable()->shareIdOf(upload.space, upload.sharetype, name, parentId);
            if (stored.isEmpty()) {
                upload.waiting = true;
                sendFolderRecord(upload.space, upload.sharetype, 0, name, QString(), parentId);
                emit folderUploadChanged(folders.first(), upload.made, folders.size());
                return;
            }
            upload.ids.insert(relative, stored);
            ++upload.made;
        }
        endFolderUpload(true);
    }
}

// Takes the running upload off; its files go into the upload queue when its folders were made.
void FileShareController::endFolderUpload(bool succeeded)
{
    const FolderUpload upload = m_folderUploads.takeFirst();
    if (!succeeded)
        endFileRecords(upload, FileShareMsgTableModel::UploadFailed);
    if (succeeded) {
        for (int i = 0; i < upload.plan.files.size(); ++i) {
            const ShareFolderPlan::File &file = upload.plan.files.at(i);
            const QString folder = upload.ids.value(file.folder);
            recordTable()->setSharePath(upload.records.at(i), folder);
            listUpload(upload.records.at(i), upload.roomId, QUrl::fromLocalFile(file.path), QString(),
                upload.sharetype, upload.shareList, 0, folder, FSOrg);
        }
        SettingsController::getInstance()->setValue(QStringLiteral("file:///") + upload.localParent,
            QStringLiteral("uploadpath"), QStringLiteral("filetranspath"));
    }
    emit folderUploadEnded(upload.plan.folders.first(), succeeded);
}

// The answer to a folder record: while an upload waits, a refusal ends it and the new folder it
// asked for takes its id; other folders' answers pass by.
void FileShareController::folderRecordAnswered(int result, const QJsonArray &entries)
{
    if (m_folderUploads.isEmpty() || !m_folderUploads.first().waiting)
        return;
    FolderUpload &upload = m_folderUploads.first();
    if (result != 0) {
        endFolderUpload(false);
        continueFolderUploads();
        return;
    }
    const QString relative = upload.plan.folders.at(upload.made);
    const QString name = ShareFolderPlan::nameOf(relative);
    const QString parentId = parentIdIn(upload, relative);
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonObject place = entry.value(QStringLiteral("sharelist")).toArray().first().toObject();
        const QString id = place.value(QStringLiteral("id")).toVariant().toString();
        if (entry.value(QStringLiteral("edittype")).toInt() != 0
            || entry.value(QStringLiteral("sharetype")).toInt() != upload.sharetype
            || entry.value(QStringLiteral("path")).toString() != name
            || place.value(QStringLiteral("parentid")).toVariant().toString() != parentId || id.isEmpty())
            continue;
        upload.waiting = false;
        upload.ids.insert(relative, id);
        ++upload.made;
        continueFolderUploads();
        return;
    }
}
