#pragma once

#include "eksingleton.h"
#include "pendinganswers.h"
#include "runningtasks.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class NoteListModel;
class NoteTableModel;
class QTimer;

namespace EKSDK_NAMESPACE {
class EkNote;
}

// The notepad: notes are written local first (addOneNote, updateOneNote, deleteOneNote report
// success at once) and uploaded one change at a time, on a 30-minute timer and whenever a view
// calls slot_timerout() after a local change. Each answer is matched to the request it answers by
// its edit type and note id, settles that row and starts a fetch of the notes changed since the
// cursor; a request left unanswered is sent again after AnswerWaitMs. Views may also send a change
// straight to the server (manageNotes, which returns the request's number); every answer comes
// out as manageResult, with "requestid" the number of the request it answers (absent when it
// answers none still waiting), so that each view takes only its own.
class NoteController : public QObject, public EkSingleton<NoteController>
{
    Q_OBJECT
    friend class EkSingleton<NoteController>;

public:
    static const int UploadIntervalMs = 1800000;
    static const int AnswerWaitMs = 30000;

    ~NoteController() override;

    NoteListModel *notemodel() const { return m_model; }

    Q_INVOKABLE int manageNotes(QVariant variant);
    Q_INVOKABLE void getNotes();
    // {"caption", "content", "msgid", "id"} of the newest listed note; invalid values when none.
    Q_INVOKABLE QVariantMap getLastNote();
    // {"datelist": [{"caption", "content", "msgid"}], "count"} of the listed notes last changed on
    // a day "yyyyMMdd".
    Q_INVOKABLE QVariantMap getDayNotes(QString date);
    Q_INVOKABLE QVariantMap getOneNote(int id);
    Q_INVOKABLE void refershModel();
    Q_INVOKABLE bool addOneNote(QVariant variant);
    Q_INVOKABLE bool updateOneNote(QVariant variant);
    Q_INVOKABLE bool deleteOneNote(QVariant variant);
    Q_INVOKABLE void openTimer();
    Q_INVOKABLE void stopTimer();

    // Work-board items of the listed notes last changed on a day "yyyyMMdd" (not for QML).
    QVariantList getHandledNotes(QString date);

    // Whether a change of the upload cycle is with the server.
    bool isAwaitingAnswer() const;
    // How many changes the upload cycle has sent so far, re-sends included.
    int cycleSends() const { return m_cycleSends; }
    // The day number the next fetch asks from: the newest change of the synchronised notes or of
    // the last list merged, whichever is later.
    double fetchCursor() const;

signals:
    void manageResult(QVariant variant);
    void refreshNotes();

public slots:
    void slot_onRecvNotes(QVariant variant);
    void slot_onRecvNotesFinished();
    void slot_onManageResult(QVariant variant);
    void slot_getUnUploadNodes();
    void slot_timerout();

private:
    explicit NoteController(QObject *parent = nullptr);

    NoteTableModel *table() const;
    // Rows of the list last changed on a day "yyyyMMdd".
    QList<int> rowsChangedOn(const QString &date) const;
    QString cursorKey() const;
    int send(const QVariantMap &change, bool fromCycle);
    void settle(const QVariantMap &change, const QVariantMap &answer);
    void slot_onAnswerTimeout();
    void restartTimer();

    EKSDK_NAMESPACE::EkNote *m_note;
    NoteListModel *m_model;
    QTimer *m_timer;
    QTimer *m_answerTimer;
    QVariantList m_waiting;
    // The changes sent and not answered yet, each keeping whether the upload cycle sent it.
    PendingAnswers m_pending;
    // A local change came while the cycle was busy: look again when it ends.
    bool m_changedWhileBusy = false;
    int m_cycleSends = 0;
    RunningTasks m_merges;
    // The newest "lastdate" of a merged list, by organisation and account.
    QHash<QString, double> m_listCursor;
};
