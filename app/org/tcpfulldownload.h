#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>

class DeptTableModel;
class EmpTableModel;
class EnterpriseTableModel;

// A TCP download of the whole directory (asked from date 0). The stored rows stay while it runs:
// its pages are merged over them. The service answers no end; the download has brought every page
// once the answer to a request sent right after it (the marker) has come, since the service answers
// one connection's requests in order. Only then, with every page merged, are the rows it did not
// bring removed and its date stored as the cursor, in one transaction. A download cut off by a
// log-out or a lost connection leaves the stored rows and a cursor of 0 (or none), so the next
// download starts from the beginning again. The library sends what was still queued when a
// connection went on the next one, ahead of what is asked after the log-in: so the markers of a
// cut-off download may yet be answered there, before the first page of the next download.
class TcpFullDownload
{
public:
    // A download whose marker is sent now. The markers of earlier downloads on the same connection
    // are still to come: their answers end nothing.
    void start();
    // The download (started) began where no employee of the account was stored in the
    // organisation orgId, nothing merging, and the employee table's writes stood at writes, those
    // of downloaded lists' merges at merged (EmpTableModel::mergedWrites): when nothing but merges
    // writes the table until it ends, every row stored then is one of its own, and none has to be
    // looked for to be removed.
    void startsWithNoneStored(const QString &orgId, quint64 writes, quint64 merged);
    // A download from a stored date: nothing to wait for.
    void reset();
    // The connection that would bring the rest is gone (a log-out, a lost connection): pages and
    // answers of it that still come in are stored but end nothing and move no cursor. Its markers
    // still to come may come on the next connection.
    void cutOff();
    bool isRunning() const;
    bool wasCutOff() const;

    void noteDepartments(const QVariantList &departments);
    // employees: maps or the library's flat records. moveCursor: the page would move the cursor (it
    // carries employees or follows departments).
    void noteEmployees(const QVariant &employees, bool moveCursor, double lastDate);
    // The answer to a marker has come.
    void markerAnswered();
    bool hasAllPages() const;

    // Ends the download: removes the rows of the account and organisation it did not bring (a
    // table it brought nothing for is left alone) and stores its date in the cursor row.
    bool commit(quint32 ownEkid, const QString &orgId, DeptTableModel *depts, EmpTableModel *emps,
        EnterpriseTableModel *cursor);

    // The same in two steps: what a download that has all its pages ends with (the download is
    // over then), and its writing, which may run on another thread (the merges').
    struct Ending
    {
        QSet<QString> deptNos;
        QSet<QString> userIds;
        bool hasDate = false;
        double lastDate = 0.0;
        QString noneStoredIn;
        quint64 writesAtStart = 0;
        quint64 mergedAtStart = 0;
    };
    Ending takeEnding();
    static bool commit(const Ending &ending, quint32 ownEkid, const QString &orgId, DeptTableModel *depts,
        EmpTableModel *emps, EnterpriseTableModel *cursor);

private:
    bool m_running = false;
    bool m_cutOff = false;
    int m_markersToCome = 0;
    // Markers of cut-off downloads that may come before the next page.
    int m_carriedMarkers = 0;
    bool m_hasDate = false;
    double m_lastDate = 0.0;
    QSet<QString> m_deptNos;
    QSet<QString> m_userIds;
    QString m_noneStoredIn;
    quint64 m_writesAtStart = 0;
    quint64 m_mergedAtStart = 0;
};
