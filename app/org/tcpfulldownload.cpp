/*
 * Ends a full directory download: it gathers the department numbers and user ids its pages bring,
 * then removes the stored rows outside those sets and writes the date as cursor. start() comes
 * first, since it clears the state startsWithNoneStored() and the note methods fill.
 * markerAnswered() counts down to hasAllPages(), after which takeEnding() moves the result out and
 * resets the object. The static commit() works on that Ending alone and so touches no member.
 */
#include "tcpfulldownload.h"

#include "depttablemodel.h"
#include "ekemployeerecords.h"
#include "emptablemodel.h"
#include "enterprisetablemodel.h"
#include "sqltransaction.h"

#include <QVariantMap>

namespace {

void collect(const QVariantList &records, const QString &key, QSet<QString> &into)
{
    for (const QVariant &record : records) {
        const QString value = record.toMap().value(key).toString();
        if (!value.isEmpty())
            into.insert(value);
    }
}

// Looks the cursor row up by account and organisation first, because only an existing row can be
// updated; the first download inserts it.
bool storeCursor(EnterpriseTableModel *model, quint32 ownEkid, const QString &orgId, double lastDate)
{
    const QMap<int, QVariant> key { { EnterpriseTableModel::LoginEkidRole, ownEkid },
        { EnterpriseTableModel::OrgIdRole, orgId } };
    const QMap<int, QVariant> value { { EnterpriseTableModel::LastDateRole, lastDate } };
    if (model->selectOneRow({ EnterpriseTableModel::LastDateRole }, key).isEmpty()) {
        QMap<int, QVariant> row = key;
        row.insert(EnterpriseTableModel::LastDateRole, lastDate);
        return model->insertOneRow(row);
    }
    return model->updateOneRow(value, key);
}

// Read under the writer lock (the ending's transaction): no write comes between the two counts.
bool onlyItsOwnRowsStored(const TcpFullDownload::Ending &ending, const QString &orgId)
{
    // Both counters must have grown equally: writes 10 to 14 and merged 3 to 7 are 4 each, but 10
    // to 15 means one foreign write, so the removal has to run.
    return !ending.noneStoredIn.isEmpty() && ending.noneStoredIn == orgId
        && EmpTableModel::writes() - ending.writesAtStart == EmpTableModel::mergedWrites() - ending.mergedAtStart;
}

} // namespace

void TcpFullDownload::start()
{
    // Read before reset() clears it. Starting twice with no answer between gives 2, so the first
    // answer leaves 1 and ends nothing.
    const int earlierMarkers = m_markersToCome;
    reset();
    m_running = true;
    m_markersToCome = earlierMarkers + 1;
}

void TcpFullDownload::startsWithNoneStored(const QString &orgId, quint64 writes, quint64 merged)
{
    m_noneStoredIn = orgId;
    m_writesAtStart = writes;
    m_mergedAtStart = merged;
}

void TcpFullDownload::reset()
{
    const int carriedMarkers = m_carriedMarkers;
    *this = TcpFullDownload();
    m_carriedMarkers = carriedMarkers;
}

void TcpFullDownload::cutOff()
{
    // Unanswered markers join those already carried, for example 1 + 2 = 3. The flag is set after
    // reset(), which would clear it.
    const int carriedMarkers = m_carriedMarkers + m_markersToCome;
    reset();
    m_carriedMarkers = carriedMarkers;
    m_cutOff = true;
}

bool TcpFullDownload::isRunning() const
{
    return m_running;
}

bool TcpFullDownload::wasCutOff() const
{
    return m_cutOff;
}

void TcpFullDownload::noteDepartments(const QVariantList &departments)
{
    // Carried answers come before the first page, so a count left now would swallow this
    // download's own marker.
    m_carriedMarkers = 0;
    collect(departments, QStringLiteral("deptno"), m_deptNos);
}

void TcpFullDownload::noteEmployees(const QVariant &employees, bool moveCursor, double lastDate)
{
    m_carriedMarkers = 0;
    if (employees.userType() == qMetaTypeId<EKSDK_NAMESPACE::EkEmployeeRecords>()) {
        const auto records = employees.value<EKSDK_NAMESPACE::EkEmployeeRecords>();
        for (int i = 0; i < records.size(); ++i) {
            const QString userId = records.text(i, EKSDK_NAMESPACE::EkEmployeeRecords::UserId);
            if (!userId.isEmpty())
                m_userIds.insert(userId);
        }
    } else {
        collect(employees.toList(), QStringLiteral("userid"), m_userIds);
    }
    // The last page that moves the cursor decides the date; the flag tells a date of 0 from none.
    if (moveCursor) {
        m_hasDate = true;
        m_lastDate = lastDate;
    }
}

void TcpFullDownload::markerAnswered()
{
    // With one carried and one to come, the first answer is used up here and only the second
    // completes the download.
    if (m_carriedMarkers > 0) {
        --m_carriedMarkers;
        return;
    }
    if (m_markersToCome > 0)
        --m_markersToCome;
}

bool TcpFullDownload::hasAllPages() const
{
    return m_running && m_markersToCome == 0;
}

bool TcpFullDownload::commit(
    quint32 ownEkid, const QString &orgId, DeptTableModel *depts, EmpTableModel *emps, EnterpriseTableModel *cursor)
{
    // Checked before takeEnding(), which empties the download: a refused call leaves it running.
    if (!hasAllPages() || !depts || !emps || !cursor)
        return false;
    return commit(takeEnding(), ownEkid, orgId, depts, emps, cursor);
}

TcpFullDownload::Ending TcpFullDownload::takeEnding()
{
    Ending ending { std::move(m_deptNos), std::move(m_userIds), m_hasDate, m_lastDate, m_noneStoredIn, m_writesAtStart,
        m_mergedAtStart };
    reset();
    return ending;
}

bool TcpFullDownload::commit(const Ending &ending, quint32 ownEkid, const QString &orgId, DeptTableModel *depts,
    EmpTableModel *emps, EnterpriseTableModel *cursor)
{
    if (!depts || !emps || !cursor)
        return false;
    SqlTransaction transaction(cursor->databaseFile());
    // Each call stands left of "&& done", so later steps still run after a failure, but the commit
    // needs them all to succeed.
    bool done = true;
    if (!ending.deptNos.isEmpty())
        done = depts->removeRowsNotIn(QStringLiteral("deptno"), orgId, ending.deptNos) && done;
    if (!ending.userIds.isEmpty() && !onlyItsOwnRowsStored(ending, orgId))
        done = emps->removeRowsNotIn(QStringLiteral("userid"), orgId, ending.userIds) && done;
    if (ending.hasDate)
        done = storeCursor(cursor, ownEkid, orgId, ending.lastDate) && done;
    done = done && transaction.commit();
    if (!ending.userIds.isEmpty())
        emps->announceDirectoryChanged();
    return done;
}
