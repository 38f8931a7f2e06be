#include "messagelistcontroller.h"

#include "messagelistmodel.h"

namespace {

bool isConversationOf(MessageListModel *model, int row, const QString &ekid)
{
    const QModelIndex index = model->index(row, 0);
    if (model->data(index, MessageListModel::TypeRole).toInt() != 0)
        return false;
    return ekid.isEmpty()
        || model->data(index, MessageListModel::ExtraRole).toMap().value(QStringLiteral("ekid")).toString() == ekid;
}

} // namespace

MessageListController::MessageListController(QObject *parent)
    : QObject(parent)
    , m_model(new MessageListModel(this))
    , m_unReadModel(new MessageListModel(this))
{
}

MessageListController::~MessageListController() = default;

MessageListModel *MessageListController::model()
{
    return m_model;
}

MessageListModel *MessageListController::unReadModel()
{
    return m_unReadModel;
}

void MessageListController::readMsgRecord(QString strEkid)
{
    for (int row = m_unReadModel->rowCount() - 1; row >= 0; --row) {
        if (isConversationOf(m_unReadModel, row, strEkid))
            m_unReadModel->removeRow(row);
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (isConversationOf(m_model, row, strEkid))
            m_model->clearUnread(row);
    }
}
