#pragma once

#include "eksingleton.h"

#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QVariant>

// The user's own presence (0 online, 1 offline), shown by the tray icon, and the filter that hides
// offline colleagues in the organisation tree.
class OnlineStatController : public QObject, public EkSingleton<OnlineStatController>
{
    Q_OBJECT
    friend class EkSingleton<OnlineStatController>;

public:
    ~OnlineStatController() override;

    Q_INVOKABLE int getOnlineStat();
    // Sets the own presence and the tray icon (coloured online, grey otherwise).
    Q_INVOKABLE void setonlineStat(int stat);
    // The tray icon from the own presence.
    Q_INVOKABLE void setSystemTrayIcon();
    Q_INVOKABLE int getShieldUser();
    Q_INVOKABLE void setShieldUser(int shield);

    // Colleagues' presence as the organisation tree marks it: 0 for the user himself, else the
    // kept state, 1 (off line) for an account without entry; 10 is "on line, awaiting the next
    // presence answer".
    Q_INVOKABLE int getOnlineStatEkid(QString ekid);
    // Changes the kept state of an account that has an entry (never the user's own).
    Q_INVOKABLE void setOnlineStatEkid(QString ekid, int state);
    // Asks the service for the presence of [{"ekid": number}, ...].
    Q_INVOKABLE void getUserStatus(QVariant list);
    // Department number -> its node in the organisation tree, for the online counts.
    void recordIndex(QString deptno, QModelIndex index);
    // The remembered node, an invalid index when none (or when its row is gone).
    QModelIndex getIndexOfDept(QString deptno);
    void clearRecordIndex();
    void clearOneRecordIndex(QString deptno);
    // The department's own stored employees whose kept state is 0; -1 without the employee table.
    int getCurOnlineCount(QString deptno);

signals:
    void onlinestatchange(int stat);

private:
    explicit OnlineStatController(QObject *parent = nullptr);

    int m_onlineStat = 1;
    int m_shieldUser = 0;
    QHash<QString, int> m_onlineStats;
    QHash<QString, QPersistentModelIndex> m_deptIndexes;
};
