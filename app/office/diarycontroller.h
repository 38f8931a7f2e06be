#pragma once

#include "ekfiletransitem.h"
#include "eksingleton.h"
#include "runningtasks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class DiaryListModel;
class DiaryTableModel;
class File;
class FileListModel;
class FunctionEnClosureTableModel;
class QTimer;

namespace EKSDK_NAMESPACE {
class EkFileTrans;
}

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
    // Sends every unsent own diary that is not waiting for its answer; the number still unsent.
    int uploadDiaryDataFromLocal();
    // The resend timer runs while an own diary is unsent and stops after a pass that finds none:
    // a diary stored, and a log-in (what an earlier session left), start it again.
    void wakeResend();
    bool isResendTimerActive() const;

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

    // Attachments: checked and described when picked, uploaded under their MD5, downloaded into
    // the default folder, every transfer shown in one list; two transfers a direction at a time.
    Q_INVOKABLE QVariantList addDiaryEnClosureInfoList(QList<QUrl> list, QVariantList enclosuremd5list);
    Q_INVOKABLE void sendEnClosureFile(QVariant variant);
    // 1 when the attachment is already on disk, 0 when its download was started or queued.
    Q_INVOKABLE int downEnClosureFile(QString dailylogid, QString enclosuremd5);
    Q_INVOKABLE QString getFilePath(QString dailylogid, QString enclosuremd5);
    // Opens the attachment's recorded file through the desktop opener (a question first when it
    // would run), only when that file has the attachment's content; false when it is not here.
    Q_INVOKABLE bool openEnClosureFile(QString dailylogid, QString enclosuremd5);
    Q_INVOKABLE QVariantList getOneDiaryEnClosure(QString dailylogId);
    Q_INVOKABLE void delEnclosureFile(QString funcId, QString md5);
    Q_INVOKABLE void removeFileFromModel(QString filemd5);
    Q_INVOKABLE QObject *getFileListModel();
    Q_INVOKABLE void clearFileListModel();
    // 0 for a picture suffix (exact case of the listed ones), else 1.
    static int getFileType(const QString &suffix);
    void startFileTranFromQueue(EKSDK_NAMESPACE::EkFileTransMode mode);
    // Files larger than this are refused as attachments.
    static const qint64 MaxEnclosureBytes = 31457280;

    DiaryListModel *diarymodel() const { return m_feed; }
    DiaryListModel *mydiarymodel() const { return m_mine; }
    DiaryListModel *otherdiarymodel() const { return m_other; }

    int runningMerges() const { return m_merges.count(); }

signals:
    void refreshOwnDiaries();
    void manageResult(QVariant variant);
    void referResult(QVariant variant);
    void recvDetails(QVariant variant);
    void uploadEnClosureErrAlert(QString errStr);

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
    void slot_onTransStatusChanged(EKSDK_NAMESPACE::EkFileTransItem item);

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

    // Attachment transfers.
    int &slotsOf(int mode);
    QVariantList &queueOf(int mode);
    // Hands one attachment to the library with a slot of its direction; the transfer id, or the
    // refusal (negative) with the slot given back and the item marked failed.
    int startTransfer(int mode, const QVariantMap &attachment, const QString &localPath, const QString &md5);
    // Row of the list item of an attachment (by MD5) or of a transfer; -1 when none.
    int rowOfAttachment(const QString &md5) const;
    int rowOfTransfer(int id) const;
    void setItem(int row, const QVariant &value, int role);
    void listAttachment(File *item);
    void placeTransfer(int mode, const QVariantMap &attachment, const QString &localPath);
    void endTransfer(const EKSDK_NAMESPACE::EkFileTransItem &item, bool finished);
    // Whether the attachment is queued or moving in that direction.
    bool pending(int mode, const QString &md5) const;
    // Where an attachment of a received diary is kept: its bare name in the default folder, or a
    // free name beside it when another file holds that name.
    static QString downloadTarget(const QVariantMap &row, bool *alreadyThere);

    DiaryListModel *m_mine;
    DiaryListModel *m_other;
    DiaryListModel *m_feed;
    QString m_colleaguePhone;
    bool m_showDetails = false;
    QTimer *m_resendTimer;
    // dailylogid of each own change sent and not answered yet, with the time it went out.
    QHash<QString, QElapsedTimer> m_unanswered;
    RunningTasks m_merges;
    EKSDK_NAMESPACE::EkFileTrans *m_fileTrans;
    FileListModel *m_transferList;
    // Attachment of each running transfer, by transfer id.
    QMap<int, QVariantMap> m_transfers;
    // Transfers cancelled by a removal: their last report only frees the library's record.
    QSet<int> m_cancelled;
    int m_uploadSlots = 2;
    int m_downloadSlots = 2;
    QVariantList m_uploadQueue;
    QVariantList m_downloadQueue;
    int m_itemCounter = 0;
};
