#pragma once

#include "eksingleton.h"

#include <QHash>
#include <QJsonArray>
#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QVariant>

class CircleUserTableModel;
class QNetworkConfigurationManager;
class TreeModel;

// One colleague's kept presence, and on which kinds of client he is on line (1 a computer, 2 a
// phone, 3 both, 0 none known).
struct User_Stat
{
    QString ekid;
    int state = 1;
    int clients = 0;
};

// The program's one place for presence: the user's own state (shown by the tray icon), the
// states the service reported for colleagues, and the department nodes of the organisation tree
// that presence changes are written into (colleague rows move between the online and offline
// blocks, department rows count who is on line).
//
// States: 0 on line, 1 off line, 10 on line awaiting the answer to the chart's page request.
class OnlineStatController : public QObject, public EkSingleton<OnlineStatController>
{
    Q_OBJECT
    friend class EkSingleton<OnlineStatController>;

public:
    enum State { OnLine = 0, OffLine = 1, AwaitingConfirmation = 10 };
    // The platform code of a desktop client in presence answers; any other is a phone client.
    static const int DesktopPlatform = 54;

    ~OnlineStatController() override;

    Q_INVOKABLE int getOnlineStat();
    // Sets the own presence: tray icon, and off line rebuilds the chart, on line asks for every
    // colleague's state.
    Q_INVOKABLE void setonlineStat(int stat);
    void setSystemTrayIcon();
    Q_INVOKABLE int getShieldUser();
    // 1 hides offline colleagues, 0 shows all; rebuilds the organisation group. Answers 0.
    Q_INVOKABLE int setShieldUser(int showOffline);

    // 0 for the user himself, the kept state of a reported colleague, 1 for anyone else.
    Q_INVOKABLE int getOnlineStatEkid(QString ekid);
    // Changes a kept state; creates none and never touches the user's own.
    Q_INVOKABLE void setOnlineStatEkid(QString ekid, int stat = 1);
    // On which clients a colleague is on line, as the service last told: 1 computer, 2 phone, 3
    // both, 0 none or not told; whether or not his row is in the organisation tree.
    Q_INVOKABLE int getPcOrPhoneStatEkid(QString ekid);
    // Asks the service for the presence of [{"ekid": number}, ...] (null: everyone on line).
    Q_INVOKABLE void getUserStatus(QVariant variant);

    // Department number -> its node in the organisation tree ("" for the organisation group).
    Q_INVOKABLE void recordIndex(QString key, QModelIndex index);
    // The remembered node, an invalid index once it is gone.
    Q_INVOKABLE QModelIndex getIndexOfDept(QString key);
    Q_INVOKABLE void clearRecordIndex();
    Q_INVOKABLE void clearOneRecordIndex(QString key);
    // Forgets every remembered node and every kept state (log-out).
    void clearOnlineStatus();
    // The department's stored employees whose kept state is exactly 0; -1 without the table.
    int getCurOnlineCount(QString deptno);
    // The members of the department and of every department below it, as stored.
    int getDeptMemberCount(const QString &deptno);
    struct DepartmentCount
    {
        int members = 0;
        int online = 0;
    };
    // Both counts of each department asked for, the departments below it included.
    QHash<QString, DepartmentCount> departmentCounts(const QStringList &deptnos);

    // The tree updates of one colleague; each holds the tree lock while it runs.
    void changeTreeModel(QString ekid, int state);
    void shieldTreeModel(QString ekid, int state);
    void changeOnlineUserCount(QString ekid);
    // Row order in a department node: "extra" as a number, then the name.
    static bool ascendingLessThan(const QVariant &a, const QVariant &b);

public slots:
    void slot_onRecvUserStatus(QVariant variant);
    void slot_HeartStat(int stat);
    void slot_onlineStateChanged(bool online);
    void slot_onRecvOtherLoading(QVariant variant);

signals:
    void updateUserpicStatus(QString strEkid, int state);
    void fleshtabview();
    void onlinestatchange();
    void circleusermodelflesh(QString circle_id);
    void userOnlineStatusChange(QString strEkid, int state);
    void recvOtherLoading();

private:
    explicit OnlineStatController(QObject *parent = nullptr);

    static TreeModel *tree();
    static bool treeIsEmpty(TreeModel *tree);
    static QStringList departmentChain(const QString &deptno);
    QString ownEkidText() const;
    QHash<QString, int> onlineByOwnDepartment() const;
    // The colleague's row under a remembered department node (exact account number), and that
    // node; invalid indexes when he has none.
    QModelIndex findColleagueRow(TreeModel *tree, const QString &ekid, QModelIndex *department = nullptr) const;
    static QModelIndex findColleagueRowUnder(TreeModel *tree, const QModelIndex &department, const QString &ekid);
    void writeClients(const QString &ekid, int clients);
    // The shown tree row of one colleague after a state change, by the shield flag.
    void updateTreeRow(const QString &ekid, int state);
    // Count, circle members and the picture signals of one reported colleague.
    void announce(const QString &ekid, int state, CircleUserTableModel *circleUsers);
    void handleChangeNotice(const QJsonArray &users);
    void handleReply(const QJsonArray &users);
    // Turns every kept 10 the reply left alone into 1.
    void sweepAwaiting();
    void goOffLine();
    // Sets the own state for the library or the network, which is no choice of the user.
    void applyOwnState(int stat);

    int m_onlineStat = OnLine;
    int m_shieldUser = 0;
    // The user chose off line (tray or state menu): the network's return leaves him there.
    bool m_userOffLine = false;
    QHash<QString, User_Stat> m_userStats;
    QHash<QString, QPersistentModelIndex> m_deptIndexes;
    QNetworkConfigurationManager *m_network = nullptr;
};
