/*
 * Keeps the items of one transfer list and answers questions about them for the code that runs
 * transfers. addFile and removeFile change the rows and keep m_msgIds in step, which is what stops
 * a message from being listed twice. Lookups by transfer id, message id or uuid all go through
 * rowOf, a scan from the top. The static helpers look across several lists or produce the texts
 * shown in rows and notices.
 */
#include "filelistmodel.h"

#include <algorithm>

#include "cdatabase.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"

#include <QMetaObject>
#include <QRegularExpression>

FileListModel::FileListModel(const QString &id, unsigned char kind, QObject *parent)
    : QAbstractListModel(parent)
    , m_id(id)
    , m_kind(kind)
{
}

FileListModel::~FileListModel()
{
    qDeleteAll(m_files);
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_files.size();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_files.size())
        return QVariant();
    // File is a friend, so fields without accessors, such as the uuid, can be read here as well.
    const File *f = m_files.at(index.row());
    switch (role) {
    case TransIdRole: return f->m_transid;
    case MsgIdRole: return f->m_msgid;
    case SendRole: return f->m_send;
    case FilePathRole: return f->m_filepath;
    case LocalNameRole: return f->m_localname;
    case RemoteNameRole: return f->m_remotename;
    case CreateDateRole: return f->m_createdate;
    case SuffixRole: return f->m_suffix;
    case TotalSizeRole: return f->m_totalsize;
    case DoneSizeRole: return f->m_donesize;
    case SpeedRole: return f->m_speed;
    // Stored as text but handed out as a number; text that is no number, the empty one included,
    // gives 0.
    case ProgressRole: return f->m_progress.toDouble();
    case ExtraRole: return f->m_extra;
    case ShareTypeRole: return f->m_sharetype;
    case ShareListRole: return f->m_sharelist;
    case EditTypeRole: return f->m_edittype;
    case SharePathRole: return f->m_sharepath;
    case FileTranTypeRole: return f->m_filetrantype;
    case ClickBtnRole: return f->m_clickbtn;
    case DownloadTypeRole: return f->m_downloadtype;
    case ItemTypeIsDirRole: return f->m_itemtypeisdir;
    case ImageTypeRole: return f->m_imagetype;
    case UuidRole: return f->m_uuid;
    case AudioSecondRole: return f->m_audiosecond;
    case TransferResultRole: return f->m_transferresult;
    // Derived on each read and never stored, which is why setField has no case for it. A sent file
    // with filetrantype 1 gives true; a folder, a received item or filetrantype 2 gives false.
    case OfflineSwitchRole: return f->m_send && !f->m_itemtypeisdir && f->m_filetrantype != 2;
    default: return QVariant();
    }
}

void FileListModel::setField(File *f, int role, const QVariant &value)
{
    switch (role) {
    // The conversions of QVariant do not fail loudly: a value that cannot be converted is stored
    // as 0, false or empty.
    case TransIdRole: f->m_transid = value.toInt(); break;
    case MsgIdRole: f->m_msgid = value.toInt(); break;
    case SendRole: f->m_send = value.toBool(); break;
    case FilePathRole: f->m_filepath = value.toString(); break;
    case LocalNameRole: f->m_localname = value.toString(); break;
    case RemoteNameRole: f->m_remotename = value.toString(); break;
    case CreateDateRole: f->m_createdate = value.toString(); break;
    case SuffixRole: f->m_suffix = value.toString(); break;
    case TotalSizeRole: f->m_totalsize = value.toString(); break;
    case DoneSizeRole: f->m_donesize = value.toString(); break;
    case SpeedRole: f->m_speed = value.toString(); break;
    case ProgressRole: f->m_progress = value.toString(); break;
    case ExtraRole: f->m_extra = value.toMap(); break;
    case ShareTypeRole: f->m_sharetype = value.toInt(); break;
    case ShareListRole: f->m_sharelist = value.toList(); break;
    case EditTypeRole: f->m_edittype = value.toInt(); break;
    case SharePathRole: f->m_sharepath = value.toString(); break;
    case FileTranTypeRole: f->m_filetrantype = value.toInt(); break;
    case ClickBtnRole: f->m_clickbtn = value.toBool(); break;
    case DownloadTypeRole: f->m_downloadtype = value.toInt(); break;
    case ItemTypeIsDirRole: f->m_itemtypeisdir = value.toBool(); break;
    case ImageTypeRole: f->m_imagetype = value.toInt(); break;
    case UuidRole: f->m_uuid = value.toString(); break;
    case AudioSecondRole: f->m_audiosecond = value.toUInt(); break;
    case TransferResultRole: f->m_transferresult = value.toInt(); break;
    default: break;
    }
}

bool FileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_files.size())
        return false;
    // An unknown role stores nothing; the row is announced all the same.
    setField(m_files.at(index.row()), role, value);
    // No roles are named, so views re-read the whole row. OfflineSwitchRole needs this, as it
    // changes with the send, folder and filetrantype fields.
    emit dataChanged(index, index);
    return true;
}

QHash<int, QByteArray> FileListModel::roleNames() const
{
    return { { TransIdRole, "transid" }, { MsgIdRole, "msgid" }, { SendRole, "send" }, { FilePathRole, "filepath" },
        { LocalNameRole, "localname" }, { RemoteNameRole, "remotename" }, { CreateDateRole, "createdate" },
        { SuffixRole, "suffix" }, { TotalSizeRole, "totalsize" }, { DoneSizeRole, "donesize" }, { SpeedRole, "speed" },
        { ProgressRole, "progress" }, { ExtraRole, "extra" }, { FileTranTypeRole, "filetrantype" },
        { ClickBtnRole, "clickbtn" }, { DownloadTypeRole, "downloadtype" }, { ItemTypeIsDirRole, "itemtypeisdir" },
        { ImageTypeRole, "imagetype" }, { UuidRole, "uuid" }, { AudioSecondRole, "audiosecond" },
        { TransferResultRole, "transferresult" }, { OfflineSwitchRole, "offlineswitch" } };
}

bool FileListModel::offersOfflineSwitch(const QModelIndex &row)
{
    // The validity test comes first because callers may pass the empty index that a failed lookup
    // returns.
    return row.isValid() && row.data(OfflineSwitchRole).toBool();
}

void FileListModel::addFile(File *file)
{
    // The item may be freed here, so the caller must not use its pointer after the call unless it
    // knows the id was new.
    if (m_msgIds.contains(file->MsgId())) {
        delete file;
        return;
    }
    beginInsertRows(QModelIndex(), m_files.size(), m_files.size());
    m_msgIds << file->MsgId();
    m_files << file;
    endInsertRows();
}

void FileListModel::removeFile(const QModelIndex &index)
{
    const int row = index.row();
    // An index from a failed lookup, or one past the end, changes nothing.
    if (!index.isValid() || row < 0 || row >= m_files.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    File *file = m_files.takeAt(row);
    // Forgetting the id lets the same message be listed again later, as happens with offers
    // dropped at the end of a session. It must be read before the item is deleted.
    m_msgIds.removeAll(file->MsgId());
    delete file;
    endRemoveRows();
}

void FileListModel::refresh()
{
    // A reset makes views re-read every row, which covers items changed through their own setters;
    // views also lose their selection and current row.
    beginResetModel();
    endResetModel();
}

// Returns the topmost match, so when several rows satisfy the test the one added first wins.
int FileListModel::rowOf(const std::function<bool(const File *)> &test) const
{
    for (int row = 0; row < m_files.size(); ++row) {
        if (test(m_files.at(row)))
            return row;
    }
    return -1;
}

// The index describes the row only until rows are removed or the model is reset; look it up again
// rather than keep it.
QModelIndex FileListModel::modelIndexById(int transid)
{
    const int row = rowOf([transid](const File *f) { return f->Id() == transid; });
    return row < 0 ? QModelIndex() : index(row, 0);
}

QModelIndex FileListModel::modelIndexByUuid(const QString &uuid)
{
    const int row = rowOf([&uuid](const File *f) { return f->m_uuid == uuid; });
    return row < 0 ? QModelIndex() : index(row, 0);
}

bool FileListModel::findFile(int msgid)
{
    return indexByMsgId(msgid) >= 0;
}

int FileListModel::indexByMsgId(int msgid)
{
    return rowOf([msgid](const File *f) { return f->MsgId() == msgid; });
}

bool FileListModel::isContainsMessage(const QString &uuid)
{
    return modelIndexByUuid(uuid).isValid();
}

bool FileListModel::isContainTransferId(unsigned int transid)
{
    // Transfer ids are stored signed but asked for unsigned. After the cast a stored -1 equals
    // 4294967295, so ids in the upper half of the range still match.
    return rowOf([transid](const File *f) { return static_cast<unsigned int>(f->Id()) == transid; }) >= 0;
}

bool FileListModel::anyListed(const QList<FileListModel *> &lists)
{
    return std::any_of(lists.begin(), lists.end(), [](const FileListModel *list) { return list->rowCount() > 0; });
}

bool FileListModel::anyTaken(const QList<FileListModel *> &lists)
{
    // One sent or taken item in any list is enough; no lists, or only empty ones, give false.
    return std::any_of(lists.begin(), lists.end(), [](const FileListModel *list) {
        return std::any_of(list->m_files.begin(), list->m_files.end(),
            [](const File *file) { return file->m_send || file->m_clickbtn; });
    });
}

bool FileListModel::isOfferNotTaken(int row, bool throughServer) const
{
    if (row < 0 || row >= m_files.size())
        return false;
    const File *file = m_files.at(row);
    // With throughServer, an untaken received row with filetrantype 1 gives false and one with 2
    // gives true; without it both give true.
    return !file->m_send && !file->m_clickbtn && (!throughServer || file->m_filetrantype == 2);
}

void FileListModel::dropOffersNotTaken(bool throughServer)
{
    // Runs from the bottom up, so that a removal shifts only rows already visited.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!isOfferNotTaken(row, throughServer))
            continue;
        // Read before removeFile deletes the item. The signal follows the removal, so a slot that
        // looks the id up no longer finds that row.
        const int msgid = m_files.at(row)->m_msgid;
        removeFile(index(row, 0));
        emit sigRemoveFile(msgid);
    }
}

FileListModel *FileListModel::holdingTransfer(
    std::initializer_list<const QList<FileListModel *> *> lists, unsigned id)
{
    // Rows can carry transfer id 0, and a search for 0 would return whichever list holds such a
    // row.
    if (id == 0)
        return nullptr;
    for (const QList<FileListModel *> *models : lists) {
        for (FileListModel *list : *models) {
            if (list->isContainTransferId(id))
                return list;
        }
    }
    return nullptr;
}

QString FileListModel::progressText(quint64 transferred, quint64 total)
{
    // The zero test avoids a division by zero. 1 of 3 bytes gives "0.333", more than the total is
    // cut to "1.000", and 9999 of 10000 also rounds to "1.000", so the text alone does not prove
    // that a transfer has ended.
    const double part = total == 0 ? 1.0 : double(transferred) / double(total);
    return QString::number(qBound(0.0, part, 1.0), 'f', 3);
}

int FileListModel::createInitailMsgId()
{
    int candidate = -1;
    // With -1 and -2 in m_msgIds the result is -3. Nothing is reserved: a second call before
    // addFile returns the same id.
    while (m_msgIds.contains(candidate))
        --candidate;
    return candidate;
}

QString FileListModel::getSenderNameByMsgId(int msgid, int kind)
{
    if (kind == 0) {
        MsgRecordTableModel *records = MessageStore::recordModel();
        return records ? records->getSenderNameById(msgid) : QString();
    }
    if (kind == 1) {
        // The circle-message table answers once it is registered.
        QObject *circle = CDatabase::getInstance()->getModel(QStringLiteral("circlemsg"));
        QString name;
        // The call goes by name, so the method must be invokable with an int and return a QString;
        // if it cannot be called, name stays empty.
        if (circle)
            QMetaObject::invokeMethod(circle, "getSenderNameById", Q_RETURN_ARG(QString, name), Q_ARG(int, msgid));
        return name;
    }
    return QString();
}

QString FileListModel::queuedText()
{
    return QStringLiteral("传输队列中...");
}

const QString FileListModel::LeftOutKey = QStringLiteral("leftout");

QString FileListModel::leftOutText(int count)
{
    // With nothing left out the text is empty.
    return count > 0 ? QStringLiteral("未发送其中的 %1 个隐藏文件、链接或特殊文件").arg(count) : QString();
}

// isChangedEntriesText derives its patterns from this wording, so a reworded notice is recognised
// at once, but one kept in the old wording no longer is.
QString FileListModel::changedEntriesText(const QString &folder, int count, bool sent)
{
    if (!sent)
        return QStringLiteral("文件夹“%1”未收全：其中 %2 个文件在发送前已改变，对方未发送").arg(folder).arg(count);
    return QStringLiteral("文件夹“%1”中有 %2 个文件在发送前已改变，未发送").arg(folder).arg(count);
}

bool FileListModel::isChangedEntriesText(const QString &notice)
{
    // The two notices as patterns of themselves: any folder name, any count.
    static const QList<QRegularExpression> forms = [] {
        // Two control characters stand in for the folder and the count, as neither occurs in the
        // notice's wording.
        const QString folder = QStringLiteral("\u0001");
        const QString count = QStringLiteral("\u0002");
        QList<QRegularExpression> made;
        for (const bool sent : { true, false }) {
            // The count is passed as 0 and that digit is then swapped for its mark, so the fixed
            // wording must contain no other 0.
            const QString text = changedEntriesText(folder, 0, sent).replace(QLatin1Char('0'), count);
            QString pattern;
            for (const QChar c : text) {
                // The marks become wildcards and the rest is escaped to match literally. A notice
                // for folder "docs" with count 2 fits the first form: ".*" takes docs and "\d+"
                // takes 2.
                pattern += c == folder.front() ? QStringLiteral(".*")
                    : c == count.front()       ? QStringLiteral("\\d+")
                                               : QRegularExpression::escape(QString(c));
            }
            made << QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
        }
        return made;
    }();
    for (const QRegularExpression &form : forms) {
        if (form.match(notice).hasMatch())
            return true;
    }
    return false;
}

QString FileListModel::connectingText()
{
    return QStringLiteral("传输连接中...");
}
