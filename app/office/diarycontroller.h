#pragma once

#include "eksingleton.h"
#include "runningtasks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class DiaryListModel;
class DiaryTableModel;
class QTimer;

// Work diaries for the QML views. Server lists are merged into table diary on task threads by
// list (feed, one colleague, own); the user's own diaries are stored first, marked unsent, and
// sent until the service answers: at once and at every tick of the re-send timer.
class DiaryController : public QObject, public EkSingleton<DiaryController>
{
    Q_OBJECT
    friend class EkSingleton<DiaryController>;

public:
    ~DiaryController() override;

    // The nominal re-send period; the timer runs at its EkTimings scale.
    static const int ResendIntervalMs = 6000;
    // A change unanswered for this many periods counts as lost (the link was cut) and goes again.
    static const int AnswerWaitPeriods = 5;

    // Requests and their replies.
    Q_INVOKABLE void getDiaries(QString strOrgId);
    Q_INVOKABLE void getOtherDiaries(QString strOrgId, QString strPhone);
    Q_INVOKABLE void getOwnDiaries(QString strOrgId);
    Q_INVOKABLE void getOneDiariesListFromLocal(QString strPhone);

    // Saving: a change sent at once without storing it, the request map of a change, and a change
    // stored (marked unsent) and then sent with every other unsent one.
    Q_INVOKABLE void manageDiaries(QVariant variant, QVariant extraInfo = QVariant(), QVariant enclosure = QVariant());
    Q_INVOKABLE QVariant getExtraString(QVariant diaryInfo, QVariant extraInfo, QVariant enclosure);
    Q_INVOKABLE void saveDiary(QVariant variant, QVariant extraInfo = QVariant(), QVariant enclosure = QVariant());
    Q_INVOKABLE void editDiary(QVariant variant, QVariant extraInfo = QVariant(), QVariant enclosure = QVariant());
    // Sends every unsent own diary that is not waiting for its answer.
    void uploadDiaryDataFromLocal();

    // Comments: the user's own on a colleague's diary (stored, then sent) and the list of one diary.
    Q_INVOKABLE void referDiary(QVariant variant);
    Q_INVOKABLE void referDetails(QVariant variant);

    // Day views (read only).
    Q_INVOKABLE QVariantMap getLastDiary();
    // {"datelist": [{"caption", "content", "diaryid" (the dailylogid), "editstatus"}], "count"}.
    Q_INVOKABLE QVariantMap getDayDiarys(QString date);
    Q_INVOKABLE QVariantMap getOneDiary(QString id);
    Q_INVOKABLE void refershModel();
    Q_INVOKABLE QVariantMap getLastDiaryFromLocal();
    Q_INVOKABLE QString getOneUserPhone();
    Q_INVOKABLE int otherDiariesCount();
    Q_INVOKABLE QStringList getUserList();
    Q_INVOKABLE QStringList getCircleList();
    Q_INVOKABLE QVariantList getOneDiaryRefers(QString ekid, int diaryid);
    Q_INVOKABLE int getOneDiaryRefersCount(QString ekid, int diaryid);
    Q_INVOKABLE void setShowDetailsDiary(bool isshowdetails);
    Q_INVOKABLE bool getShowDetailsDiary();
    Q_INVOKABLE void clearDiaryController();
    // Work-board items of the own diaries created on a day "yyyyMMdd" (not for QML).
    QVariantList getHandledDiarys(QString date);

    DiaryListModel *diarymodel() const { return m_feed; }
    DiaryListModel *mydiarymodel() const { return m_mine; }
    DiaryListModel *otherdiarymodel() const { return m_other; }

    int runningMerges() const { return m_merges.count(); }

signals:
    void refreshOwnDiaries();
    void manageResult(QVariant variant);
    void referResult(QVariant variant);
    void recvDetails(QVariant variant);

public slots:
    void slot_onRecvDiaries(QVariant variant);
    void slot_onRecvOtherDiaries(QVariant variant);
    void slot_onRecvOwnDiaries(QVariant variant);
    void slot_onManageResult(QVariant variant);
    void slot_onReferResult(QVariant variant);
    void slot_onRecvDetails(QVariant variant);
    void slot_onRecvDiariesFinished();
    void slot_onRecvOtherDiariesFinished();
    void slot_onRecvOwnDiariesFinished();
    void slot_onTimeout();

private:
    explicit DiaryController(QObject *parent = nullptr);

    static DiaryTableModel *table();
    static QString ownPhone();
    // Starts the merge method of the diary table on a task thread; finished goes to slot.
    void startMerge(
        const char *method, int orgid, int datasrc, const QVariant &argument, void (DiaryController::*slot)());
    void pointAtOwnList(const QString &orgid);
    // Whether an own change is still waiting for its answer (sent, not answered, not yet lost).
    bool awaitsAnswer(const QString &dailylogid) const;
    // A refused change that can never succeed (expired, already read): no longer sent, and the
    // server's version is asked for again.
    void giveUpChange(int orgid, const QString &dailylogid);

    DiaryListModel *m_mine;
    DiaryListModel *m_other;
    DiaryListModel *m_feed;
    QString m_colleaguePhone;
    bool m_showDetails = false;
    QTimer *m_resendTimer;
    // dailylogid of each own change sent and not answered yet, with the time it went out.
    QHash<QString, QElapsedTimer> m_unanswered;
    RunningTasks m_merges;
};
