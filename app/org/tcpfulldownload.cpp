#include "tcpfulldownload.h"

#include "depttablemodel.h"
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

} // namespace

void TcpFullDownload::start()
{
    const int earlierMarkers = m_markersToCome;
    reset();
    m_running = true;
    m_markersToCome = earlierMarkers + 1;
}

void TcpFullDownload::reset()
{
    const int carriedMarkers = m_carriedMarkers;
    *this = TcpFullDownload();
    m_carriedMarkers = carriedMarkers;
}

void TcpFullDownload::cutOff()
{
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
    m_carriedMarkers = 0;
    collect(departments, QStringLiteral("deptno"), m_deptNos);
}

void TcpFullDownload::noteEmployees(const QVariantList &employees, bool moveCursor, double lastDate)
{
    m_carriedMarkers = 0;
    collect(employees, QStringLiteral("userid"), m_userIds);
    if (moveCursor) {
        m_hasDate = true;
        m_lastDate = lastDate;
    }
}

void TcpFullDownload::markerAnswered()
{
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
    if (!hasAllPages() || !depts || !emps || !cursor)
        return false;
    SqlTransaction transaction(cursor->databaseFile());
    bool done = true;
    if (!m_deptNos.isEmpty())
        done = depts->removeRowsNotIn(QStringLiteral("deptno"), orgId, m_deptNos) && done;
    if (!m_userIds.isEmpty())
        done = emps->removeRowsNotIn(QStringLiteral("userid"), orgId, m_userIds) && done;
    if (m_hasDate)
        done = storeCursor(cursor, ownEkid, orgId, m_lastDate) && done;
    done = done && transaction.commit();
    if (!m_userIds.isEmpty())
        emps->announceDirectoryChanged();
    reset();
    return done;
}
