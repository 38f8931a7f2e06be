#pragma once

#include "officerecorddecoder.h"

#include <QAbstractListModel>

class CSqlTableModel;

// Base of the plan and schedule lists: the rows of a table model of its own (roles are the
// table's columns), shown through an OfficeRecordDecoder whose look-ups last until the next
// reload.
class OfficeListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    ~OfficeListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    // Owns table. Source plans are named through table when it is the plan table, else through the
    // database's; sourcePhones adds "phone" to colleague sources.
    OfficeListModel(CSqlTableModel *table, int orgRole, int endRole, bool sourcePhones, QObject *parent);

    // A model reset that selects the account's rows of the condition ("?" bound to values), newest
    // change first; an empty condition keeps the last one.
    void reload(const QString &condition, const QVariantList &values);

private:
    CSqlTableModel *m_table;
    int m_orgRole;
    int m_endRole;
    mutable OfficeRecordDecoder m_decoder;
};
