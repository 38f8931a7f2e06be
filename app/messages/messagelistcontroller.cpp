/*
 * Keeps two list models in step with the message store: one for conversations, one for unread
 * entries. Changes to records go to the record table first and then trigger a rebuild of both
 * lists, while single-entry calls touch just the matching row. Unread counts leave through a
 * signal, sent from refreshUnredModel.
 */
#include "messagelistcontroller.h"

#include "messagelistmodel.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "recordfile.h"

namespace {

using MessageStore::recordModel;

} // namespace

MessageListController::MessageListController(QObject *parent)
    : QObject(parent)
    , m_model(new MessageListModel)
    , m_unReadModel(new MessageListModel)
{
}

MessageListController::~MessageListController()
{
    // The models are created without a parent, so nothing else in this class frees them.
    delete m_model;
    delete m_unReadModel;
}

MessageListModel *MessageListController::model()
{
    return m_model;
}

MessageListModel *MessageListController::unReadModel()
{
    return m_unReadModel;
}

void MessageListController::refreshModel()
{
    m_model->refreshMessage(false);
    refreshUnredModel();
}

void MessageListController::refreshUnredModel()
{
    // An empty result sends no signal, so listeners keep the counts they last received.
    const QVariantList counts = m_unReadModel->refreshMessage(true);
    if (!counts.isEmpty())
        emit sig_unreadMsgCountChanged(counts);
}

void MessageListController::delMsgRecord(QString strEkid)
{
    // Without a record table nothing is marked, but the lists are still rebuilt.
    if (MsgRecordTableModel *records = recordModel())
        records->delMsgRecord(strEkid, 0);
    refreshModel();
}

void MessageListController::readMsgRecord(QString strEkid)
{
    if (MsgRecordTableModel *records = recordModel())
        records->readMsgRecord(strEkid, 0);
    refreshModel();
}

bool MessageListController::openFileDir(QString strFielPath)
{
    return RecordFile::showFolder(strFielPath);
}

QString MessageListController::openFolderOf(QString strFilePath)
{
    switch (RecordFile::openFolderOf(strFilePath)) {
    case RecordFile::FolderOpened:
        return QString();
    case RecordFile::FolderMissing:
        return QStringLiteral("文件夹不存在");
    case RecordFile::FolderNotOpened:
        // Leaves the switch for the failure text below, which also serves as the return for a
        // value outside the three cases.
        break;
    }
    return QStringLiteral("打开文件夹失败！");
}

void MessageListController::fillMissingUnreadNames(int type)
{
    if (m_unReadModel->rowCount() == 0)
        return;
    // The names must be stored before the rebuild that shows them. The counts returned by that
    // rebuild are dropped, so no count signal goes out here.
    m_unReadModel->getNoMessageName(type);
    m_unReadModel->refreshMessage(true);
}

void MessageListController::updateOneIndexOfModel(const QString &id, int type, bool unreadOnly)
{
    (unreadOnly ? m_unReadModel : m_model)->updateOneIndexOfModel(id, type, unreadOnly);
}

// One conversation can have a row in both lists, so both are updated, each with its own unread
// flag.
void MessageListController::refreshSpecifiedMessage(QString id, int type)
{
    m_model->updateOneIndexOfModel(id, type, false);
    m_unReadModel->updateOneIndexOfModel(id, type, true);
}

void MessageListController::delMessageItem(QString id, int type, bool unreadOnly)
{
    MessageListModel *target = unreadOnly ? m_unReadModel : m_model;
    // indexById finds only types 0 and 1; for other types the index is invalid and nothing is
    // removed.
    const QModelIndex row = target->indexById(id, type);
    if (row.isValid())
        target->removeRow(row.row(), QModelIndex());
}
