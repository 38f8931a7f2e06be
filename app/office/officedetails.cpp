/*
 * Converts between the texts, day numbers and list rows that plans and schedules share. The
 * methods are static and keep no state; maps come in by value and are returned changed, so the
 * caller's copy stays as it was. rowsOnDay() relies on covers() for each row, while record() and
 * rowOfId() read a list model through its roles alone. shown() also needs the database's employee
 * model, for the names.
 */
#include "officedetails.h"

#include "cdatabase.h"
#include "ekutils.h"
#include "emptablemodel.h"
#include "officerecorddecoder.h"

#include <QAbstractItemModel>
#include <QDateTime>

namespace {

const QString kTextFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QDate dateOfText(const QVariant &text)
{
    // The time is cut off, so a record ending at 00:00:00 still runs on that day. Text without a
    // leading date gives an invalid QDate, which covers() refuses.
    return QDate::fromString(text.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QVariantMap OfficeDetails::withDayNumbers(QVariantMap edit)
{
    for (const QString &key : { QStringLiteral("startdate"), QStringLiteral("enddate") }) {
        const QDateTime moment = QDateTime::fromString(edit.value(key).toString(), kTextFormat);
        edit.insert(key, EKSDK_NAMESPACE::EkUtils::datetimeToDouble(moment));
    }
    return edit;
}

QDate OfficeDetails::day(const QString &text)
{
    return QDate::fromString(text, QStringLiteral("yyyyMMdd"));
}

bool OfficeDetails::covers(const QVariant &start, const QVariant &end, const QDate &day)
{
    const QDate first = dateOfText(start);
    const QDate last = dateOfText(end);
    return day.isValid() && first.isValid() && last.isValid() && first <= day && day <= last;
}

QList<QVariantMap> OfficeDetails::rowsOnDay(const QAbstractItemModel *model, const QDate &day, int idRole,
    const QString &idKey, int orgRole, int startRole, int endRole)
{
    QList<QVariantMap> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!covers(model->data(index, startRole), model->data(index, endRole), day))
            continue;
        rows.append({ { QStringLiteral("orgid"), model->data(index, orgRole) }, { idKey, model->data(index, idRole) } });
    }
    return rows;
}

QVariantMap OfficeDetails::shown(QVariantMap answer)
{
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    const int orgid = answer.value(QStringLiteral("orgid")).toInt();
    QVariantList entries = answer.value(QStringLiteral("referlist")).toList();
    // toList() gave a copy, so the changed entries take effect only through the insert after the
    // loop.
    for (QVariant &value : entries) {
        QVariantMap entry = value.toMap();
        const QString userId = entry.value(QStringLiteral("userid")).toString();
        // Without an employee model the user id is used as the name.
        entry.insert(QStringLiteral("name"),
            employees ? employees->getEmpByUserId(orgid, userId).value(QStringLiteral("name")) : QVariant(userId));
        entry.insert(QStringLiteral("referdate"), OfficeRecordDecoder::dateText(entry.value(QStringLiteral("referdate"))));
        value = entry;
    }
    answer.insert(QStringLiteral("referlist"), entries);
    return answer;
}

QVariantMap OfficeDetails::record(const QAbstractItemModel *model, int row, const QStringList &keys)
{
    const QHash<int, QByteArray> names = model->roleNames();
    const QModelIndex index = model->index(row, 0);
    QVariantMap map;
    // A key that names no role is read with role -1 and still gets an entry, so callers find each
    // key they asked for in the map.
    for (const QString &key : keys)
        map.insert(key, model->data(index, names.key(key.toUtf8(), -1)));
    return map;
}

int OfficeDetails::rowOfId(const QAbstractItemModel *model, int idRole, int id)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row, 0), idRole).toInt() == id)
            return row;
    }
    return -1;
}
