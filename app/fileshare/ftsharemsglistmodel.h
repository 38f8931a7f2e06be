#pragma once

#include <QAbstractListModel>

class FileShareMsgTableModel;

// The ended shared-folder transfers of the account in the current organisation, newest first,
// for the records tab of the transfer window. Reads through a table model of its own.
class FTShareMsgListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        FileNameRole,
        SuffixRole,
        RemoteNameRole,
        FilePathRole,
        EditDateRole,
        TotalSizeRole,
        FileStateRole,
        ShareUserRole,
        FileShareTypeRole,
        CategoryRole,
    };

    explicit FTShareMsgListModel(QObject *parent = nullptr);
    ~FTShareMsgListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void refresh();
    QModelIndex mapToSource(const QModelIndex &index) const;

    // "hh:mm:ss" today (or later), "昨天", "前天", else "yyyy-MM-dd"; empty for an unreadable text.
    static QString dayText(const QString &stored, const QDateTime &now);

private:
    FileShareMsgTableModel *m_table;
};
