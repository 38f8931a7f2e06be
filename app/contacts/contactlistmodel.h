#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVector>
#include <QVariant>

#include <functional>

class Contact;

// A list of contacts shown page by page: rows appear 200 at a time as a view fetches more. The
// model owns its contacts. A list can also be given as a count and a maker of its rows: each is
// made when it is first read (a search's results by the thousand, of which a view reads a page).
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        ContactIdRole = Qt::UserRole + 1,
        ContactNameRole,
        ContactEkidRole,
        ContactPhoneRole,
        ContactUserPicRole,
        ContactCompanyRole,
        ContactPostRole,
        HighlightNameRole,
        ContactNodeTypeRole,
    };
    static constexpr int PageSize = 200;

    explicit ContactListModel(QObject *parent = nullptr);
    ~ContactListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // The own entry first, then by pinyin; every contact, shown or not.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends and takes ownership; up to one further page shows at once.
    void add(const QList<Contact *> &contacts);
    void add(Contact *contact);
    // Replaces every row by count rows made on first read by make (a new contact, owned like the
    // others): every row shows at once when allShown (the model is reset), else the first page
    // shows: the rows shown before show the new ones in place, the rest are added or removed
    // (every one for no rows), and rowsReplaced() follows (a view keeps the items it made for the
    // rows).
    using RowMaker = std::function<Contact *(int row)>;
    void replace(int count, RowMaker make, bool allShown);
    // The contact of a shown row (still owned by the model), null for any other row.
    Contact *get(int row) const;
    void clear();
    // One map per shown row, keyed by role name, without the highlighted name.
    Q_INVOKABLE QVariant toList() const;

signals:
    // The rows show a new list, changed in place: a view goes where a reset would have left it.
    void rowsReplaced();

private:
    // The contact of a row of the list, made now when it is still to be made.
    Contact *contactAt(int row) const;
    void replaceInPlace(int count, RowMaker make);
    void makeAll() const;

    // Null where a row is still to be made.
    mutable QVector<Contact *> m_contacts;
    RowMaker m_make;
    int m_shown = 0;
    bool m_fetching = false;
};
