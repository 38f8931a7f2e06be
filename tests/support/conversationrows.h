#pragma once

#include "messagelistmodel.h"

#include <QJsonArray>
#include <QJsonObject>

// The rows of a recent-conversation list as the views read them: {"caption", "content", "unread"}.
inline QJsonArray conversationRows(MessageListModel *model)
{
    QJsonArray rows;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        rows.append(QJsonObject { { QStringLiteral("caption"), index.data(MessageListModel::CaptionRole).toString() },
            { QStringLiteral("content"), index.data(MessageListModel::ContentRole).toString() },
            { QStringLiteral("unread"), index.data(MessageListModel::UnreadRole).toInt() } });
    }
    return rows;
}
