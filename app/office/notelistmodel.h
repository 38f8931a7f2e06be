#pragma once

#include <QAbstractListModel>

class NoteTableModel;

// The notes shown by the notepad: the current organisation's notes that are not deleted
// locally, newest change first. Roles are the table's; "lastdate" comes as the text
// "yyyy-MM-dd hh:mm:ss", "caption" on one line, and a NULL as empty text (so "unupload" is empty
// for a synchronised note, as -1 is).
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit NoteListModel(QObject *parent = nullptr);
    ~NoteListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads every row again (a model reset).
    void refresh();

private:
    NoteTableModel *m_table;
};
