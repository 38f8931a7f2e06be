#pragma once

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QString>
#include <QStringList>

// Finding a row of a list or tree again by what does not change: the model's role "key" (a
// colleague's account number, "circle" and a circle's id, "dept" and a department's number), never
// by the texts it shows, which a new message, a presence change or a count moves while a test looks.
namespace EkTest {

// The model's role named "key"; -1 when it has none.
inline int keyRole(const QAbstractItemModel *model)
{
    return model ? model->roleNames().key(QByteArrayLiteral("key"), -1) : -1;
}

inline QString keyOf(const QModelIndex &index)
{
    return index.data(keyRole(index.model())).toString();
}

// The keys of a row and of its parents, the top first; empty when the model has no key role.
inline QStringList rowKeys(QModelIndex index)
{
    QStringList keys;
    if (keyRole(index.model()) < 0)
        return keys;
    for (; index.isValid(); index = index.parent())
        keys.prepend(keyOf(index));
    return keys;
}

// The rows under parent as a failure reads them: "key (shown text)", in their order.
inline QString rowsThere(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    const int captionRole = model->roleNames().key(QByteArrayLiteral("caption"), -1);
    QStringList rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QString shown = index.data(Qt::DisplayRole).toString();
        if (shown.isEmpty() && captionRole >= 0)
            shown = index.data(captionRole).toString();
        rows << keyOf(index) + QStringLiteral(" (") + shown + QLatin1Char(')');
    }
    return rows.isEmpty() ? QStringLiteral("no rows") : rows.join(QStringLiteral(", "));
}

// The row reached from the top by those keys; invalid when one is not there, and then missing
// (when given) names the key and the rows that were there in its place.
inline QModelIndex rowWithKeys(const QAbstractItemModel *model, const QStringList &keys, QString *missing = nullptr)
{
    QModelIndex found;
    for (const QString &key : keys) {
        QModelIndex next;
        for (int row = 0; row < model->rowCount(found) && !next.isValid(); ++row) {
            const QModelIndex index = model->index(row, 0, found);
            if (keyOf(index) == key)
                next = index;
        }
        if (!next.isValid() || key.isEmpty()) {
            if (missing)
                *missing = QStringLiteral("no row %1 under %2; there: %3")
                               .arg(key.isEmpty() ? QStringLiteral("without a key") : key,
                                   found.isValid() ? keyOf(found) : QStringLiteral("the top"), rowsThere(model, found));
            return QModelIndex();
        }
        found = next;
    }
    return found;
}

} // namespace EkTest
