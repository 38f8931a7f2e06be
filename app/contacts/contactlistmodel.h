#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

class Contact;

// A list of contacts shown page by page: rows appear 200 at a time as a view fetches more. The
// model owns its contacts.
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
    // The contact of a shown row (still owned by the model), null for any other row.
    Contact *get(int row) const;
    void clear();
    // One map per shown row, keyed by role name, without the highlighted name.
    Q_INVOKABLE QVariant toList() const;

private:
    QList<Contact *> m_contacts;
    int m_shown = 0;
    bool m_fetching = false;
};
