#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QVector>

class FuncListTableModel;

// Base of the catalogue's list models: rows of a private catalogue table model on the GUI
// thread's connection, the catalogue's roles by number, and two computed roles: 268 "jpgname"
// the icon file's URL, 276 "funccolor" the tile colour from the icon table.
class FuncCatalogueListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { JpgNameRole = 268, FuncColorRole = 276 };

    explicit FuncCatalogueListModel(QObject *parent = nullptr);
    ~FuncCatalogueListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads every row again: a model reset when the rows changed, only their icon and colour
    // announced when those alone changed (a downloaded icon).
    virtual void refresh();

protected:
    // The rows of the current organisation and account that this model shows ("?" bound in order
    // after the organisation), and whether they are sorted by home-page order.
    virtual QString rowFilter() const = 0;
    virtual bool homePageOrder() const { return false; }
    // The catalogue table's rows only, without anything a subclass adds.
    int tableRows() const;
    QVariant tableData(int row, int role) const;

    FuncListTableModel *m_table;

private:
    QList<int> shownRoles() const;
    QVector<QVariantList> shownRows() const;
    bool sameEntries(const QVector<QVariantList> &rows) const;
    void announceIcons(const QVector<QVariantList> &rows);

    // What the rows showed when the views were last told: the icon and colour roles are read live
    // from the icon table and folder, so what the views hold is compared with this.
    QVector<QVariantList> m_announced;
};
