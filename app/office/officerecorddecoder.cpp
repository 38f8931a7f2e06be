/*
 * Maps a stored column value to its display form. shown() picks the conversion by column name;
 * dates and states are computed on the spot, while creators, colleagues and plan captions come
 * from other table models and are remembered in three hashes. sources() and colleagues() split
 * ";"-separated texts and share the single-record look-ups, so a user id repeated in many rows is
 * fetched once until clear().
 */
#include "officerecorddecoder.h"

#include "cdatabase.h"
#include "ekutils.h"
#include "emptablemodel.h"
#include "plantablemodel.h"

#include <QDateTime>

namespace {

EmpTableModel *employees()
{
    return qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

QString cacheKey(int orgid, const QString &id)
{
    // Ids are looked up within an organisation, so the key holds both: organisation 3 and id 12
    // give "3/12".
    return QString::number(orgid) + QLatin1Char('/') + id;
}

} // namespace

OfficeRecordDecoder::OfficeRecordDecoder(PlanTableModel *plans, bool sourcePhones)
    : m_plans(plans)
    , m_sourcePhones(sourcePhones)
{
}

QVariant OfficeRecordDecoder::shown(const QByteArray &column, const QVariant &stored, int orgid, const QVariant &end)
{
    if (column == "createekid")
        return creator(orgid, stored.toString());
    if (column == "createdate" || column == "lastdate" || column == "startdate" || column == "enddate")
        return dateText(stored);
    if (column == "caption")
        return oneLine(stored.toString());
    if (column == "srclist")
        return sources(orgid, stored.toString(), m_sourcePhones);
    if (column == "userlist" || column == "referlist")
        return colleagues(orgid, stored.toString(), column == "referlist");
    // The clock is read on each call, so a row turns overdue when it is next read, without a
    // reload.
    if (column == "editstatus")
        return state(stored, end, QDateTime::currentDateTime());
    return stored;
}

void OfficeRecordDecoder::clear()
{
    m_colleagues.clear();
    m_creators.clear();
    m_planCaptions.clear();
}

QDateTime OfficeRecordDecoder::dateTime(const QVariant &dayNumber)
{
    bool isNumber = false;
    const double day = dayNumber.toDouble(&isNumber);
    if (dayNumber.isNull() || !isNumber || day == 0.0)
        return QDateTime();
    return EKSDK_NAMESPACE::EkUtils::doubleToDateTime(day);
}

QString OfficeRecordDecoder::dateText(const QVariant &dayNumber)
{
    const QDateTime moment = dateTime(dayNumber);
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString(QLatin1String(""));
}

QVariant OfficeRecordDecoder::state(const QVariant &stored, const QVariant &endDayNumber, const QDateTime &now)
{
    const QDateTime end = dateTime(endDayNumber);
    // The isNull() test matters because NULL would convert to 0, which is InProgress. The
    // comparison is strict: an end of 17:00:00 is not overdue at exactly 17:00:00. A record
    // without an end never becomes overdue.
    if (!stored.isNull() && stored.toInt() == InProgress && end.isValid() && end < now)
        return int(Overdue);
    return stored;
}

QString OfficeRecordDecoder::oneLine(QString caption)
{
    return caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QVariantMap OfficeRecordDecoder::creator(int orgid, const QString &ekid)
{
    const QString key = cacheKey(orgid, ekid);
    auto found = m_creators.constFind(key);
    if (found != m_creators.constEnd())
        return found.value();
    // Without an employee model the record holds the account number and an empty name. It is
    // cached like a found one, so it stays until clear().
    EmpTableModel *model = employees();
    const QVariantMap record = model ? model->getEmpByEkidOld(orgid, ekid)
                                     : QVariantMap { { QStringLiteral("ekid"), ekid }, { QStringLiteral("orgid"), orgid },
                                         { QStringLiteral("name"), QStringLiteral("") } };
    m_creators.insert(key, record);
    return record;
}

QVariantMap OfficeRecordDecoder::colleague(int orgid, const QString &userId)
{
    const QString key = cacheKey(orgid, userId);
    auto found = m_colleagues.constFind(key);
    if (found != m_colleagues.constEnd())
        return found.value();
    EmpTableModel *model = employees();
    const QVariantMap record = model ? model->getEmpByUserId(orgid, userId)
                                     : QVariantMap { { QStringLiteral("userid"), userId }, { QStringLiteral("name"), userId } };
    m_colleagues.insert(key, record);
    return record;
}

QVariantList OfficeRecordDecoder::colleagues(int orgid, const QString &userIds, bool emptyIsNone)
{
    QVariantList records;
    // split() on an empty text gives one empty item, so without this test an empty list would
    // yield one record for an empty id.
    if (userIds.isEmpty() && emptyIsNone)
        return records;
    for (const QString &userId : userIds.split(QLatin1Char(';')))
        records.append(colleague(orgid, userId));
    return records;
}

QString OfficeRecordDecoder::planCaption(int orgid, const QString &planId)
{
    const QString key = cacheKey(orgid, planId);
    auto found = m_planCaptions.constFind(key);
    if (found != m_planCaptions.constEnd())
        return found.value();
    // The model given at construction comes first, then the database's shared one; with neither,
    // the id itself serves as the caption.
    PlanTableModel *plans
        = m_plans ? m_plans : qobject_cast<PlanTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("plan")));
    const QString caption
        = plans ? plans->getPlanByPlanId(orgid, planId).value(QStringLiteral("caption")).toString() : planId;
    m_planCaptions.insert(key, caption);
    return caption;
}

QVariantList OfficeRecordDecoder::sources(int orgid, const QString &text, bool withPhone)
{
    QVariantList list;
    // With "2:7;1:12;x" this gives colleague 7, then plan 12, and skips x for want of a colon. An
    // empty text yields no sources for the same reason, and pieces after a second colon are
    // ignored.
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        if (pieces.size() < 2)
            continue;
        QVariantMap source { { QStringLiteral("srctype"), pieces.at(0) }, { QStringLiteral("srcid"), pieces.at(1) } };
        if (pieces.at(0) == QLatin1String("2")) {
            const QVariantMap record = colleague(orgid, pieces.at(1));
            source.insert(QStringLiteral("srcname"), record.value(QStringLiteral("name")));
            source.insert(QStringLiteral("ekid"), record.value(QStringLiteral("ekid")));
            if (withPhone)
                source.insert(QStringLiteral("phone"), record.value(QStringLiteral("phone")));
        } else {
            source.insert(QStringLiteral("srcname"), planCaption(orgid, pieces.at(1)));
        }
        list.append(source);
    }
    return list;
}
