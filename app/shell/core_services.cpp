/*
 * Gives the rest of the program lookups, checks and file operations through Core, mostly by
 * passing the work to singleton controllers and models. Most calls answer directly, but a user's
 * state is requested in getUserState and arrives later through slot_onGetPartUserState as a
 * signal. The file methods share one settings group: chooseDir and moveFile remember the last
 * folder used, while getDefaultDir and setDefaultDir manage the default one. Paths cross this
 * interface partly as URL text and partly as local paths, so check which form a method expects.
 */
#include "core.h"

#include "cardcontroller.h"
#include "cdatabase.h"
#include "circlecontroller.h"
#include "circlecontrollerwidget.h"
#include "datamanager.h"
#include "ekcontactlist.h"
#include "emptablemodel.h"
#include "filemsgtablemodel.h"
#include "mediamsgcontent.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "settingscontroller.h"
#include "userpicimageprovider.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Without an AM/PM marker hh is the 24-hour form, so two in the afternoon is written 14.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString TransferPathGroup = QStringLiteral("filetranspath");

// The absolute folder of a local path as a local-file URL text.
QString folderUrlOf(const QString &localPath)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(localPath).absolutePath());
    return QUrl::fromLocalFile(folder).toString();
}

// One row of the unread list, copied out so that it stays valid when the model changes.
struct UnreadEntry
{
    int type;
    QString caption;
    QVariantMap extra;
};

} // namespace

namespace {

// Null when the model is absent or of another type, so callers check the result before using it.
EmpTableModel *employees()
{
    return qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

} // namespace

// Searches the current organisation only, and returns an empty string when there is no employee
// model.
QString Core::getPhoneByEkid(QString strEkid)
{
    EmpTableModel *model = employees();
    return model ? model->getEmpByEkid(DataManager::getInstance()->orgId().toInt(), strEkid).phone : QString();
}

QString Core::getNameByEkid(QString strEkid, QString strOrgId)
{
    EmpTableModel *model = employees();
    // An empty organisation argument means the current one.
    const QString orgId = strOrgId.isEmpty() ? DataManager::getInstance()->orgId() : strOrgId;
    return model ? model->getEmpByEkid(orgId.toInt(), strEkid).name : QString();
}

// The stored cards first, then the directory of the organisation given.
QString Core::getNameByPhone(QString strPhone, QString strOrgId)
{
    return CardController::getInstance()->valueByPhone(strPhone, strOrgId, QStringLiteral("name"));
}

QString Core::getEkidbyPhone(QString strPhone, QString strOrgId)
{
    return CardController::getInstance()->valueByPhone(strPhone, strOrgId, QStringLiteral("ekid"));
}

void Core::getUserState(QString strPhone)
{
    using EKSDK_NAMESPACE::EkContactList;
    EkContactList *contacts = EkContactList::getInstance();
    // A second request before the answer must not connect twice, or one answer would be reported
    // twice.
    connect(contacts, &EkContactList::onGetPartUserStatus, this, &Core::slot_onGetPartUserState, Qt::UniqueConnection);
    contacts->getPartUserStatus(2, { strPhone });
}

void Core::slot_onGetPartUserState(uchar result, QList<EKSDK_NAMESPACE::EkContact> contacts)
{
    using EKSDK_NAMESPACE::EkContactList;
    // The first answer ends the subscription, even a failed one, so later status answers that Core
    // did not ask for are not passed on.
    disconnect(EkContactList::getInstance(), &EkContactList::onGetPartUserStatus, this, &Core::slot_onGetPartUserState);
    // Nothing is emitted on failure or an empty answer, so receivers must not wait for a signal.
    if (result != 0 || contacts.isEmpty())
        return;
    const EKSDK_NAMESPACE::EkContact &first = contacts.first();
    // An ekid of 0 is sent as empty text rather than as "0".
    emit recvUserState(QVariantMap { { QStringLiteral("ekid"), first.ekid == 0 ? QString() : QString::number(first.ekid) },
        { QStringLiteral("phone"), first.phone }, { QStringLiteral("status"), int(first.status) } });
}

QUrl Core::getApplicationPath()
{
    return QUrl::fromLocalFile(QCoreApplication::applicationDirPath());
}

// Returns 0 when the range is valid, 1 for an unreadable start, 2 for an unreadable end and 3 when
// the start is not before the end. Equal times give 3, and if both texts are unreadable the start
// is reported.
int Core::verifyDate(QString start, QString end)
{
    const QDateTime from = QDateTime::fromString(start, DateTimeFormat);
    if (!from.isValid())
        return 1;
    const QDateTime to = QDateTime::fromString(end, DateTimeFormat);
    if (!to.isValid())
        return 2;
    return from < to ? 0 : 3;
}

// True when the moment of the warning has already passed. For 10:00:00 and 15 minutes the warning
// falls at 09:45:00, so the result is true at 09:50 and false at 09:40. The widening to qint64
// keeps large minute counts from overflowing when multiplied by 60.
bool Core::verifyWarnDate(QString datetime, int warnminute)
{
    const QDateTime moment = QDateTime::fromString(datetime, DateTimeFormat);
    return moment.addSecs(-60 * qint64(warnminute)) < QDateTime::currentDateTime();
}

// Each entry that is unread now is opened once: the receivers mark what they open as read, but an
// entry they leave in place (or of a type nobody opens) must not be opened forever.
void Core::openUnreadEntry(int type, const QString &caption, const QVariantMap &extra)
{
    // The type also decides which keys of extra are needed: ekid and uuid for 0; circleid,
    // circletype and isadmin for 1. The other types read none.
    switch (type) {
    case 0: {
        const QString peer = extra.value(QStringLiteral("ekid")).toString();
        QString uuid = extra.value(QStringLiteral("uuid")).toString();
        // Only a chat with one of the user's other devices keeps the device.
        if (peer != DataManager::getInstance()->myselfText() || uuid == Utils::getInstance()->getLocalUuid())
            uuid.clear();
        emit openChatView(peer, caption, false, false, uuid);
        break;
    }
    case 1:
        emit openCircleChatView(extra.value(QStringLiteral("circleid")).toString(), caption,
            extra.value(QStringLiteral("circletype")).toInt(), extra.value(QStringLiteral("isadmin")).toBool());
        break;
    case 2:
        emit openCircleAuthView();
        break;
    case 3:
        emit openNotificationView(false);
        break;
    case 4:
        emit openWorkAlertView();
        break;
    case 5:
        emit openOrgCrmAlertView();
        break;
    default:
        break;
    }
}

void Core::openAllWindow()
{
    MessageListModel *unread = MessageListController::getInstance()->unReadModel();
    // The rows are copied before anything is opened, because receivers mark entries as read and
    // the model may then change under a running row index.
    QList<UnreadEntry> entries;
    for (int row = 0; row < unread->rowCount(); ++row) {
        const QModelIndex index = unread->index(row, 0);
        entries.append({ unread->data(index, MessageListModel::TypeRole).toInt(),
            unread->data(index, MessageListModel::CaptionRole).toString(),
            unread->data(index, MessageListModel::ExtraRole).toMap() });
    }
    for (const UnreadEntry &entry : entries)
        openUnreadEntry(entry.type, entry.caption, entry.extra);
    MessageListController::getInstance()->readMsgRecord(QString());
    // Circles have a separate controller for the widget interface, so the call has to go to the
    // one in use.
    if (Utils::getInstance()->widgetInterface())
        CircleControllerWidget::getInstance()->readCircleMsg(QString());
    else
        CircleController::getInstance()->readCircleMsg(QString());
}

void Core::setUserPicImage(QUrl url, double rateX, double rateY, QRect rect)
{
    const QPixmap picture(url.toLocalFile());
    // The rectangle is measured on a scaled display of the picture, and dividing by the rates maps
    // it back to picture pixels. At rates of 0.5, a 200 by 200 selection at (100, 50) becomes 400
    // by 400 at (200, 100). Neither rate may be 0.
    const QRect source(
        int(rect.x() / rateX), int(rect.y() / rateY), int(rect.width() / rateX), int(rect.height() / rateY));
    if (m_userPicProvider)
        m_userPicProvider->setPixmap(picture.copy(source));
}

QPixmap Core::getUserPicImage()
{
    return m_userPicProvider ? m_userPicProvider->getPixmap() : QPixmap();
}

QColor Core::getColorByPoint(QPoint point)
{
    // The point is in image pixels and must lie inside the image.
    return m_skinColorImage.pixelColor(point);
}

QList<QUrl> Core::chooseFolder(QString path)
{
    const QUrl folder = QFileDialog::getExistingDirectoryUrl(
        nullptr, QStringLiteral("选择文件夹"), QUrl(path), QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty list; otherwise the list holds exactly one folder.
    return folder.isEmpty() ? QList<QUrl>() : QList<QUrl> { folder };
}

QString Core::chooseDir(QString strFileName, QString strSuffix, QString path)
{
    // The path argument is URL text, while getDefaultDir already returns a local path.
    const QString start = path.isEmpty() ? getDefaultDir() : QUrl(path).toLocalFile();
    QString proposed = MediaMsgContent::pathInFolder(start, strFileName);
    proposed = DataManager::getInstance()->getDownLoadFileUrl(QUrl::fromLocalFile(proposed)).toLocalFile();
    // A name without a suffix would get the filter "*.", which lists nothing.
    const QString filter = strSuffix.isEmpty() ? QStringLiteral("All files(*)")
                                               : QStringLiteral("%1 Files(*.%2)").arg(strSuffix, strSuffix);
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存文件"), proposed, filter);
    // A cancelled dialog returns an empty name and must not overwrite the remembered folder.
    if (!chosen.isEmpty())
        SettingsController::getInstance()->setValue(
            folderUrlOf(chosen), QStringLiteral("downloadpath"), TransferPathGroup);
    return chosen;
}

QString Core::getDefaultDir()
{
    SettingsController *settings = SettingsController::getInstance();
    QUrl folder = settings->getValue(QStringLiteral("defaultdir"), TransferPathGroup).toUrl();
    // With no stored folder, the program's default is taken and saved, so later calls find it.
    if (folder.isEmpty()) {
        folder = QUrl::fromLocalFile(DataManager::getInstance()->getDefaultDir());
        settings->setValue(folder.toString(), QStringLiteral("defaultdir"), TransferPathGroup);
    }
    const QString local = QDir::toNativeSeparators(folder.toLocalFile());
    if (local.isEmpty())
        return QString();
    // mkdir() creates just the last level, so a folder whose parent is missing gives an empty
    // result, which callers must treat as no usable folder.
    if (QDir(local).exists() || QDir().mkdir(local))
        return local;
    return QString();
}

QString Core::setDefaultDir(QString defaultdir)
{
    const QString local = QDir::toNativeSeparators(QUrl(defaultdir).toLocalFile());
    // Creating a real file shows whether the folder can be written to. The setting is saved only
    // after that succeeds; failure is reported as the text "nofile", not as an empty string.
    QFile probe(local + QDir::separator() + QStringLiteral("ekvo.ekvo"));
    if (local.isEmpty() || !probe.open(QIODevice::WriteOnly))
        return QStringLiteral("nofile");
    probe.close();
    probe.remove();
    SettingsController::getInstance()->setValue(defaultdir, QStringLiteral("defaultdir"), TransferPathGroup);
    return local;
}

// A file that is already gone counts as removed, so false means that the deletion itself failed.
bool Core::removeFile(QString strFilePath)
{
    return !QFile::exists(strFilePath) || QFile::remove(strFilePath);
}

void Core::updateFileMsgRecord(int id, QString desPath)
{
    // The cast is unchecked and relies on "filemsg" naming a FileMsgTableModel. A missing model is
    // skipped silently.
    if (auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg"))))
        files->updatePath(id, desPath);
}

// Copies the source to the target and leaves the source in place. Both arguments are URL text.
bool Core::moveFile(QString srcFilePath, QString decFilePath)
{
    const QString source = QUrl(srcFilePath).toLocalFile();
    const QString target = QUrl(decFilePath).toLocalFile();
    // The folder is remembered before the copy starts, so it is kept even if the copy fails.
    if (!decFilePath.isEmpty())
        SettingsController::getInstance()->setValue(
            folderUrlOf(target), QStringLiteral("downloadpath"), TransferPathGroup);
    QFile input(source);
    if (target.isEmpty() || !input.open(QIODevice::ReadOnly))
        return false;
    // Copying a file onto itself keeps it as it is.
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    // Canonical paths also match when a link leads to the same file. A target that does not exist
    // yet has an empty canonical path and so cannot equal the opened source.
    if (canonicalSource == QFileInfo(target).canonicalFilePath())
        return true;
    // The destination is replaced in one step once the whole copy is written.
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    qint64 count;
    // Copies in pieces of up to 64 KiB, so a large file is not loaded whole: 150 KiB takes pieces
    // of 64, 64 and 22.
    while ((count = input.read(buffer, sizeof buffer)) > 0) {
        if (output.write(buffer, count) != count) {
            output.cancelWriting();
            break;
        }
    }
    // read() gives 0 at the end but -1 on an error. Without this check a partly read file would
    // replace the target.
    if (count < 0)
        output.cancelWriting();
    // After cancelWriting() this returns false and leaves an existing target untouched.
    return output.commit();
}
