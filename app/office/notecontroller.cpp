/*
 * Keeps the local notes in step with the server. Local edits only write and mark rows;
 * slot_timerout() gathers the marked rows into m_waiting, whose first change is sent and, once
 * answered, settled and dropped before the next goes out. A successful answer also asks for newer
 * notes, which slot_onRecvNotes() merges through a task before the list is refreshed. m_pending
 * ties answers to requests and tells the cycle's own changes from those sent by views, as only the
 * former move the queue.
 */
#include "notecontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "eknote.h"
#include "ektimings.h"
#include "notelistmodel.h"
#include "notetablemodel.h"
#include "workboardfeed.h"

#include <QTimer>

namespace {

QString text(const char *key)
{
    return QLatin1String(key);
}

} // namespace

NoteController::NoteController(QObject *parent)
    : QObject(parent)
    , m_note(EKSDK_NAMESPACE::EkNote::getInstance())
    , m_model(new NoteListModel)
    , m_timer(new QTimer(this))
    , m_answerTimer(new QTimer(this))
{
    connect(m_note, &EKSDK_NAMESPACE::EkNote::recvNotes, this, &NoteController::slot_onRecvNotes);
    connect(m_note, &EKSDK_NAMESPACE::EkNote::manageResult, this, &NoteController::slot_onManageResult);
    m_pending.clearOnLinkLoss(this);
    connect(m_timer, &QTimer::timeout, this, &NoteController::slot_timerout);
    m_timer->setInterval(EKSDK_NAMESPACE::EkTimings::ms(UploadIntervalMs));
    m_timer->start();
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(EKSDK_NAMESPACE::EkTimings::ms(AnswerWaitMs));
    connect(m_answerTimer, &QTimer::timeout, this, &NoteController::slot_onAnswerTimeout);
}

NoteController::~NoteController()
{
    delete m_model;
}

NoteTableModel *NoteController::table() const
{
    return qobject_cast<NoteTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("note")));
}

QString NoteController::cursorKey() const
{
    return DataManager::getInstance()->orgId() + QLatin1Char('/') + DataManager::getInstance()->myselfText();
}

int NoteController::manageNotes(QVariant variant)
{
    return send(variant.toMap(), false);
}

// The request is noted in m_pending before it goes out, so that its answer can find it. Only
// changes of the upload cycle start the answer timer; a view's own request neither gets a re-send
// nor holds up the queue.
int NoteController::send(const QVariantMap &change, bool fromCycle)
{
    const int request = m_pending.askEdit(change, text("msgid"), fromCycle);
    if (fromCycle) {
        ++m_cycleSends;
        m_answerTimer->start();
    }
    m_note->manageNotes(change);
    return request;
}

bool NoteController::isAwaitingAnswer() const
{
    return m_pending.countKept(true) > 0;
}

// The table knows only the dates of synchronised rows, while m_listCursor also moves for a list
// that left no row behind. With 45000.5 stored and 45001.25 listed, the fetch asks from 45001.25.
double NoteController::fetchCursor() const
{
    NoteTableModel *notes = table();
    const double stored = notes ? notes->getLastDate() : 0.0;
    return qMax(stored, m_listCursor.value(cursorKey()));
}

void NoteController::getNotes()
{
    m_note->getNotes(fetchCursor());
}

void NoteController::slot_onRecvNotes(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const double listed = answer.value(text("lastdate")).toDouble();
    const QString key = cursorKey();
    // The key is captured now, so a switch of account during the merge doesn't file the date under
    // the wrong one. The cursor moves only after the merge; moved earlier, a fetch made meanwhile
    // could ask past notes not yet stored.
    auto advance = [this, key, listed] {
        if (listed > m_listCursor.value(key))
            m_listCursor.insert(key, listed);
        slot_onRecvNotesFinished();
    };
    NoteTableModel *notes = table();
    if (!notes) {
        advance();
        return;
    }
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        notes, text("updateNote"), true, Q_ARG(QVariant, *new QVariant(answer.value(text("notelist")))));
    connect(task, &QThread::finished, this, advance);
    m_merges.add(task);
    task->start();
}

void NoteController::slot_onRecvNotesFinished()
{
    m_model->refresh();
    emit refreshNotes();
}

// Takes the usual merge path without a lastdate, which reads as 0 and so leaves the cursor where
// it is, and ends in the list refresh and refreshNotes.
void NoteController::refershModel()
{
    slot_onRecvNotes(QVariantMap { { text("notelist"), QString(text("")) } });
}

// While an answer is due, the call only leaves a flag, which slot_getUnUploadNodes() picks up once
// the queue is empty. Otherwise the queue is read afresh from the table.
void NoteController::slot_timerout()
{
    if (isAwaitingAnswer()) {
        m_changedWhileBusy = true;
        return;
    }
    NoteTableModel *notes = table();
    m_waiting = notes ? notes->getUnUpNotes() : QVariantList();
    restartTimer();
    slot_getUnUploadNodes();
}

void NoteController::slot_getUnUploadNodes()
{
    if (m_waiting.isEmpty()) {
        restartTimer();
        // The flag is cleared before looking again; left set, a table with nothing to upload would
        // have the two slots call each other without end.
        if (m_changedWhileBusy) {
            m_changedWhileBusy = false;
            slot_timerout();
        }
        return;
    }
    send(m_waiting.first().toMap(), true);
}

void NoteController::slot_onManageResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    const bool succeeded = answer.value(text("result")).toInt() == 0;
    const PendingAnswers::Asked asked = m_pending.takeEditInOrder(answer, text("msgid"));
    const bool cycleAnswer = asked && asked.kept.toBool();
    emit manageResult(answer);
    // The row is settled before getNotes(), so the fetch cursor can already take in the date from
    // this answer. The cycle has one request out at a time, so the answer belongs to the head of
    // the queue.
    if (succeeded && cycleAnswer && !m_waiting.isEmpty())
        settle(m_waiting.first().toMap(), answer);
    if (succeeded)
        getNotes();
    if (!cycleAnswer)
        return;
    m_answerTimer->stop();
    // A refused change leaves the queue as well and doesn't block those behind it. Its row keeps
    // its mark and comes up again in a later pass.
    if (!m_waiting.isEmpty())
        m_waiting.removeFirst();
    slot_getUnUploadNodes();
}

// Reads the row again, since the user may have edited or removed it after the upload began.
// Captions are compared on one line because getUnUpNotes() sent them that way: a stored "a", line
// break, "b" matches the sent "a b".
void NoteController::settle(const QVariantMap &change, const QVariantMap &answer)
{
    NoteTableModel *notes = table();
    const int id = change.value(text("id")).toInt();
    const QVariantMap row = notes ? notes->noteById(id) : QVariantMap();
    if (row.isEmpty() || row.value(text("unupload")).toInt() == NoteTableModel::Deleted)
        return;
    // A note changed again while its upload was under way still waits for that change.
    const bool unchanged = row.value(text("content")).toString() == change.value(text("content")).toString()
        && NoteTableModel::oneLine(row.value(text("caption")).toString()) == change.value(text("caption")).toString();
    // After an edit made meanwhile the row is marked Edited, as the server has the note by now,
    // and the flag makes the queue be read again when it runs out.
    const int state = unchanged ? NoteTableModel::Synchronised : NoteTableModel::Edited;
    if (!unchanged)
        m_changedWhileBusy = true;
    switch (answer.value(text("edittype")).toInt()) {
    // A new note is found by its local id, because its msgid only comes with this answer.
    case 0:
        notes->updateOneNoteById(id, answer, state);
        break;
    case 1:
        notes->updateOneNoteBymsgid(change.value(text("msgid")).toInt(), answer, state);
        break;
    default:
        // A deletion stays marked until a fetched list removes the note.
        break;
    }
}

void NoteController::slot_onAnswerTimeout()
{
    // The change went unanswered: forget it and send what waits again.
    m_pending.forgetKept(true);
    // With the request forgotten, isAwaitingAnswer() is false and slot_timerout() can go ahead.
    // The queue may be dropped because the marks are in the table, from which it is rebuilt.
    m_waiting.clear();
    slot_timerout();
}

void NoteController::restartTimer()
{
    m_timer->stop();
    m_timer->start();
}

void NoteController::openTimer()
{
    if (!m_timer->isActive())
        m_timer->start();
}

void NoteController::stopTimer()
{
    if (m_timer->isActive())
        m_timer->stop();
}

// Row 0 is the newest because the list is sorted by lastdate, descending.
QVariantMap NoteController::getLastNote()
{
    if (m_model->rowCount() == 0) {
        return { { text("caption"), QVariant() }, { text("content"), QVariant() }, { text("msgid"), QVariant() },
            { text("id"), QVariant() } };
    }
    const QModelIndex first = m_model->index(0);
    return { { text("caption"), m_model->data(first, NoteTableModel::CaptionRole) },
        { text("content"), m_model->data(first, NoteTableModel::ContentRole) },
        { text("msgid"), m_model->data(first, NoteTableModel::MsgIdRole) },
        { text("id"), m_model->data(first, NoteTableModel::IdRole) } };
}

// The list gives lastdate as text, so "2024-03-05 14:20:00" is cut to "2024-03-05" and then
// becomes "20240305" for the comparison. Rows come back in list order, newest first.
QList<int> NoteController::rowsChangedOn(const QString &date) const
{
    QList<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString day = m_model->data(m_model->index(row), NoteTableModel::LastDateRole)
                                .toString()
                                .left(10)
                                .remove(QLatin1Char('-'));
        if (day == date)
            rows.append(row);
    }
    return rows;
}

QVariantMap NoteController::getDayNotes(QString date)
{
    QVariantList list;
    for (int row : rowsChangedOn(date)) {
        const QModelIndex index = m_model->index(row);
        list.append(QVariantMap { { text("caption"), m_model->data(index, NoteTableModel::CaptionRole) },
            { text("content"), m_model->data(index, NoteTableModel::ContentRole) },
            { text("msgid"), m_model->data(index, NoteTableModel::MsgIdRole) } });
    }
    return { { text("datelist"), list }, { text("count"), list.size() } };
}

QVariantList NoteController::getHandledNotes(QString date)
{
    const QString caption = WorkBoardFeed::featureName(4) + tr("-新建");
    QVariantList items;
    for (int row : rowsChangedOn(date)) {
        const QModelIndex index = m_model->index(row);
        items.append(WorkBoardFeed::item(caption, m_model->data(index, NoteTableModel::CaptionRole),
            m_model->data(index, NoteTableModel::MsgIdRole),
            WorkBoardFeed::clock(m_model->data(index, NoteTableModel::LastDateRole)),
            QStringLiteral("../views/images/notealert.png"), QStringLiteral("note"), 0));
    }
    return items;
}

// The id is the msgid, not the table's local id; an empty map means that no listed note has it.
QVariantMap NoteController::getOneNote(int id)
{
    QVariantMap found;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (m_model->data(index, NoteTableModel::MsgIdRole).toInt() != id)
            continue;
        found = { { text("caption"), m_model->data(index, NoteTableModel::CaptionRole) },
            { text("content"), m_model->data(index, NoteTableModel::ContentRole) },
            { text("msgid"), m_model->data(index, NoteTableModel::MsgIdRole) } };
    }
    return found;
}

bool NoteController::addOneNote(QVariant variant)
{
    NoteTableModel *notes = table();
    return notes && notes->insertOneNote(variant.toMap(), NoteTableModel::New) > 0;
}

// A view may still hold msgid 0 for a note uploaded since: if the row now says 71, the edit is
// stored under 71 and marked Edited. If the row has 0 too, the note stays New.
bool NoteController::updateOneNote(QVariant variant)
{
    NoteTableModel *notes = table();
    if (!notes)
        return false;
    const QVariantMap note = variant.toMap();
    // The row knows best whether the server has the note by now.
    const QVariantMap row = notes->noteById(note.value(text("id")).toInt());
    const int msgid = row.isEmpty() ? note.value(text("msgid")).toInt() : row.value(text("msgid")).toInt();
    if (msgid != 0)
        return notes->updateOneNoteBymsgid(msgid, note, NoteTableModel::Edited);
    return notes->updateUnsentNote(note.value(text("id")).toInt(), note);
}

// A note the server has is only marked, which hides it from the list until a fetched list removes
// the row. One without a msgid is deleted at once, as there is no deletion to upload.
bool NoteController::deleteOneNote(QVariant variant)
{
    NoteTableModel *notes = table();
    if (!notes)
        return false;
    const QVariantMap note = variant.toMap();
    const QVariantMap row = note.contains(text("id")) ? notes->noteById(note.value(text("id")).toInt()) : QVariantMap();
    const int msgid = row.isEmpty() ? note.value(text("msgid")).toInt() : row.value(text("msgid")).toInt();
    if (msgid != 0)
        return notes->updateOneNoteBymsgid(msgid, note, NoteTableModel::Deleted);
    return notes->deleteOneNoteById(note.value(text("id")).toInt());
}
