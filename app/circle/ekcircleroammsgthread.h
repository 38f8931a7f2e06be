#pragma once

#include <QSet>
#include <QString>
#include <QThread>
#include <QVariantMap>

class CircleMsgTableModel;

// Works through one circle history answer off the GUI thread: stores each entry the circle
// message table does not hold yet and tells, queued, when a circle's entries are done. What it
// needs of the GUI (the own account, the organisation, the open chat windows) is taken on the
// GUI thread before it starts.
class EkCircleRoamMsgThread : public QThread
{
    Q_OBJECT

public:
    struct Snapshot
    {
        QString ownEkid; // empty when the own number is 0
        QString orgId;
        QSet<QString> readCircles; // circles whose entries are stored read
    };

    explicit EkCircleRoamMsgThread(const Snapshot &snapshot);
    ~EkCircleRoamMsgThread() override;

    void startManageRoamMsgThread(const QVariantMap &answer);
    // The import of one answer; public for the tests.
    void manageCircleRoamMsg(QVariantMap answer);

signals:
    void sig_getRoamFileMsg(QString strCircleId, QString ekidstr, int msgtype, QVariantMap map, int id);
    void sig_updateRelatedModel(QString strCircleId);

protected:
    void run() override;

private:
    // Stores the entry when it is one of the kinds imported here: whether it was taken up.
    bool _importEntry(const QVariantMap &entry, const QString &circleid);
    int _store(CircleMsgTableModel *table, const QVariantMap &entry, const QString &circleid);
    static QString exValue(const QVariantMap &entry, int n);

    QVariantMap m_mapRoamMsg;
    Snapshot m_snapshot;
};
