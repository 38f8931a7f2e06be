/*
 * Follows a note between the local table and the server by calling the controller directly and
 * reading the stored row back with SQL. The unupload column carries the state: 0 new, 1 edited, 2
 * deleted, -1 acknowledged, null for a row taken from a server list. A test puts rows in through
 * the controller or a merged list, starts an upload with slot_timerout, hands in an answer and
 * looks at msgid and unupload. The controller and the database are singletons shared by the tests,
 * so init() has to bring both back to a known state.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "functiontest.h"
#include "notecontroller.h"
#include "notelistmodel.h"
#include "notetablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>

// The notepad's table, list and upload cycle over a temporary database, without a service:
// answers are handed to the controller's slot as the facade would.
class TestNotes : public QObject
{
    Q_OBJECT

private:
    static NoteTableModel *notes() { return FunctionTest::table<NoteTableModel>("note"); }
    static NoteController *controller() { return NoteController::getInstance(); }

    // A row as it stands: {"msgid" (null when none), "unupload" (null when none), "caption", "content"}.
    static QVariantMap row(int id)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("select msgid, unupload, caption, content, createdate, lastdate from note where id = ?");
        query.addBindValue(id);
        // An empty map stands for a missing row as well as for a failed query.
        // value("msgid").isNull() holds for it too, so a null msgid alone does not show that the
        // row exists.
        if (!query.exec() || !query.next())
            return {};
        return { { "msgid", query.value(0) }, { "unupload", query.value(1) }, { "caption", query.value(2) },
            { "content", query.value(3) }, { "createdate", query.value(4) }, { "lastdate", query.value(5) } };
    }

    // Tests use captions as keys, so each note in a test needs its own; with two equal captions
    // this returns whichever row the query yields first. -1 means not found.
    static int idOfCaption(const QString &caption)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("select id from note where caption = ?");
        query.addBindValue(caption);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    // A synchronised note as a server list brings it.
    static QVariantMap serverNote(int msgid, const QString &caption, int editType = 0, double lastdate = 45000.5)
    {
        // Dates are day numbers with the time of day as the fraction. The content is derived from
        // the caption: "local" gets "local text".
        return { { "msgid", msgid }, { "createdate", 45000.0 }, { "lastdate", lastdate }, { "edittype", editType },
            { "msgtype", 0 }, { "caption", caption }, { "content", caption + " text" }, { "extra", "" } };
    }

    static int addLocal(const QString &caption)
    {
        // The msgid 0 passed in means that there is no server id yet; the stored row then holds
        // null, not 0.
        const QVariantMap note { { "edittype", 0 }, { "msgid", 0 }, { "msgtype", 0 }, { "caption", caption },
            { "content", caption + " text" }, { "extra", "" } };
        if (!controller()->addOneNote(note))
            return -1;
        // addOneNote reports just success or failure, so the new row's id is looked up by its
        // caption.
        return idOfCaption(caption);
    }

    // Result 0 is success. For a new note msgid is the id the server gives it; for an edit it
    // names the note that was changed.
    static QVariantMap answer(int editType, int msgid, int result = 0, double lastdate = 45100.25)
    {
        return { { "edittype", editType }, { "msgid", msgid }, { "msgtype", 0 }, { "result", result },
            { "lastdate", lastdate } };
    }

    static void mergeServerList(const QVariantList &list, double lastdate = 0)
    {
        // wait() counts signals that arrive after it is entered, so this relies on the refresh
        // coming from the event loop once the slot has returned. A failed check leaves this helper
        // alone: the calling test is marked failed but runs on.
        QSignalSpy refreshed(controller(), &NoteController::refreshNotes);
        controller()->slot_onRecvNotes(QVariantMap { { "lastdate", lastdate }, { "notelist", list } });
        QVERIFY(refreshed.wait(5000));
    }

    // Rows with a server id and a given upload state, for the merge table.
    static int storeWithState(int msgid, const QString &caption, const QVariant &state)
    {
        // The merge gives a row with a server id, and the SQL below then forces the state, so
        // every state can be set up without going through an upload.
        mergeServerList({ serverNote(msgid, caption) });
        const int id = idOfCaption(caption);
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("update note set unupload = ? where id = ?");
        query.addBindValue(state);
        query.addBindValue(id);
        query.exec();
        return id;
    }

private slots:
    void initTestCase()
    {
        // Both singletons exist before the first init(), which clears the note table and asks the
        // controller whether it is waiting.
        CDatabase::getInstance();
        controller();
    }

    void init()
    {
        // Runs before each data row as well as each test. Tests count rows and find notes by
        // caption, so leftovers would give wrong matches.
        FunctionTest::clearTables({ "note" });
        FunctionTest::logInAs(10001, "1001");
        // Whatever a test left with the server is forgotten.
        QTRY_VERIFY(!controller()->isAwaitingAnswer());
    }

    void serverListKeepsLocalChanges_data()
    {
        // "kept" tells whether the local row must survive a server edit. States 0, 1 and 2 hold a
        // change the server does not have yet; null and -1 hold none, so the server's version may
        // replace them.
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<bool>("kept");
        // A typed QVariant without a value is null, and binding it writes SQL NULL into unupload.
        QTest::newRow("synchronised (NULL)") << QVariant(QVariant::Int) << false;
        QTest::newRow("acknowledged (-1)") << QVariant(-1) << false;
        QTest::newRow("new (0)") << QVariant(0) << true;
        QTest::newRow("edited (1)") << QVariant(1) << true;
        QTest::newRow("deleted (2)") << QVariant(2) << true;
    }

    void serverListKeepsLocalChanges()
    {
        QFETCH(QVariant, state);
        QFETCH(bool, kept);
        storeWithState(7, "local", state);
        mergeServerList({ serverNote(7, "server", 1) });
        // With state 1 the caption "local" is still found and "server" is not; with state -1 it is
        // the other way round. Checking both shows that the row was replaced, not doubled.
        QCOMPARE(idOfCaption("local") > 0, kept);
        QCOMPARE(idOfCaption("server") > 0, !kept);
        // A deletion from the server removes the note whatever its state.
        mergeServerList({ serverNote(7, "server", 2) });
        QCOMPARE(FunctionTest::count("note"), 0);
    }

    void cursorCountsSynchronisedNotesAndTheListDate()
    {
        QCOMPARE(notes()->getLastDate(), 0.0);
        addLocal("written here");
        // The local clock's time of a change made here does not move the cursor.
        QCOMPARE(notes()->getLastDate(), 0.0);
        // The later of the two note dates wins: 45010 and 45020 give 45020. The list's own date is
        // left at 0 here.
        mergeServerList({ serverNote(3, "a", 0, 45010.0), serverNote(4, "b", 0, 45020.0) });
        QCOMPARE(notes()->getLastDate(), 45020.0);
        // A list whose newest change is a deletion of a note never held here moves it too.
        mergeServerList({ serverNote(99, "gone", 2, 45030.0) }, 45030.0);
        // The two values part here: note 99 leaves no row, so the table still answers 45020 while
        // the fetch cursor takes 45030 from the list. Fetching from the table's date would bring
        // the same deletion again.
        QCOMPARE(controller()->fetchCursor(), 45030.0);
        QCOMPARE(notes()->getLastDate(), 45020.0);
        FunctionTest::logInAs(10001, "1002");
        // The cursor belongs to the login: with "1002" in place of "1001" neither the list date
        // nor the stored notes count, and fetching starts from 0.
        QCOMPARE(controller()->fetchCursor(), 0.0);
    }

    void newNoteIsSettledByItsAnswer()
    {
        const int id = addLocal("新的");
        QVERIFY(id > 0);
        QVERIFY(row(id).value("msgid").isNull());
        QCOMPARE(row(id).value("unupload").toInt(), 0);
        // Edited before any upload: still new, still without a server id.
        QVERIFY(controller()->updateOneNote(QVariantMap { { "edittype", 1 }, { "msgid", 0 }, { "msgtype", 0 },
            { "caption", "新的" }, { "content", "改过" }, { "extra", "" }, { "id", id } }));
        QVERIFY(row(id).value("msgid").isNull());
        QCOMPARE(row(id).value("unupload").toInt(), 0);
        QCOMPARE(row(id).value("content").toString(), QString("改过"));

        // Calling the timer's slot by hand starts the upload without waiting for the timer.
        controller()->slot_timerout();
        QVERIFY(controller()->isAwaitingAnswer());
        QSignalSpy results(controller(), &NoteController::manageResult);
        // An answer to an edit of another note is not this one's.
        controller()->slot_onManageResult(answer(1, 55));
        // The foreign answer is still reported through manageResult, but the cycle goes on waiting
        // and the row is untouched.
        QCOMPARE(results.count(), 1);
        QVERIFY(controller()->isAwaitingAnswer());
        QVERIFY(row(id).value("msgid").isNull());
        // A new note has no server id to match, so the edit type 0 settles it. The row takes msgid
        // 500, goes from state 0 to -1, and gets the answer's lastdate as its createdate.
        controller()->slot_onManageResult(answer(0, 500));
        QVERIFY(!controller()->isAwaitingAnswer());
        QCOMPARE(row(id).value("msgid").toInt(), 500);
        QCOMPARE(row(id).value("unupload").toInt(), -1);
        QCOMPARE(row(id).value("createdate").toDouble(), 45100.25);
        // A late second answer of the same kind changes nothing.
        controller()->slot_onManageResult(answer(0, 501));
        QCOMPARE(row(id).value("msgid").toInt(), 500);
    }

    void directSaveIsNotTakenForTheCycle()
    {
        const int id = addLocal("cycle");
        // Two requests for new notes are now under way, and neither answer can be told apart by an
        // id. They are matched in sending order: 700 belongs to "direct", 701 to "cycle". Swapping
        // this call with slot_timerout would swap the answers.
        controller()->manageNotes(QVariantMap { { "edittype", 0 }, { "msgid", 0 }, { "msgtype", 0 },
            { "caption", "direct" }, { "content", "x" }, { "extra", "" } });
        controller()->slot_timerout();
        // The direct request went first, so the first answer is its.
        controller()->slot_onManageResult(answer(0, 700));
        QVERIFY(row(id).value("msgid").isNull());
        QVERIFY(controller()->isAwaitingAnswer());
        controller()->slot_onManageResult(answer(0, 701));
        QCOMPARE(row(id).value("msgid").toInt(), 701);
    }

    void unansweredChangeIsSentAgain()
    {
        const int first = addLocal("one");
        controller()->slot_timerout();
        QVERIFY(controller()->isAwaitingAnswer());
        // Another local change while the first is with the server waits for the cycle.
        const int sent = controller()->cycleSends();
        const int second = addLocal("two");
        controller()->slot_timerout();
        QCOMPARE(controller()->cycleSends(), sent);
        // No answer: after the wait the cycle starts again and sends the first again.
        QTRY_VERIFY_WITH_TIMEOUT(controller()->cycleSends() > sent, 5000);
        QVERIFY(controller()->isAwaitingAnswer());
        controller()->slot_onManageResult(answer(0, 801));
        // Notes go up one at a time: 801 settles the first, and the second is sent without another
        // timer call.
        QCOMPARE(row(first).value("msgid").toInt(), 801);
        // The second follows at once.
        QVERIFY(controller()->isAwaitingAnswer());
        controller()->slot_onManageResult(answer(0, 802));
        QCOMPARE(row(second).value("msgid").toInt(), 802);
        QVERIFY(!controller()->isAwaitingAnswer());
    }

    void changeDuringUploadStaysWaiting()
    {
        const int id = addLocal("flight");
        controller()->slot_timerout();
        // The edit still passes msgid 0 because the server id is not known yet; the row is found
        // by its local id.
        QVERIFY(controller()->updateOneNote(QVariantMap { { "edittype", 1 }, { "msgid", 0 }, { "caption", "flight" },
            { "content", "changed in flight" }, { "id", id } }));
        controller()->slot_onManageResult(answer(0, 900));
        QCOMPARE(row(id).value("msgid").toInt(), 900);
        // The answer brings the server id, but the state becomes 1 instead of -1. Marking the row
        // acknowledged would lose the text changed after the upload was sent.
        QCOMPARE(row(id).value("unupload").toInt(), 1);
        // That edit goes next, by the new server id.
        QVERIFY(controller()->isAwaitingAnswer());
        controller()->slot_onManageResult(answer(1, 900));
        QCOMPARE(row(id).value("unupload").toInt(), -1);
        QCOMPARE(row(id).value("content").toString(), QString("changed in flight"));
    }

    void deletionsHideOrRemove()
    {
        const int local = addLocal("never sent");
        QVERIFY(controller()->deleteOneNote(QVariantMap { { "edittype", 2 }, { "msgid", 0 }, { "id", local } }));
        // The server never had this note, so the row goes at once and nothing needs uploading.
        QVERIFY(row(local).isEmpty());
        mergeServerList({ serverNote(5, "on server") });
        const int stored = idOfCaption("on server");
        QVERIFY(controller()->deleteOneNote(QVariantMap { { "edittype", 2 }, { "msgid", 5 }, { "id", stored } }));
        // A note with a server id keeps its row in state 2 so that the deletion can still be sent.
        // The model hides it, while getUnUpNotes lists it with edit type 2.
        QCOMPARE(row(stored).value("unupload").toInt(), 2);
        controller()->refershModel();
        QTRY_COMPARE(controller()->notemodel()->rowCount(), 0);
        const QVariantList waiting = notes()->getUnUpNotes();
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting.first().toMap().value("edittype").toInt(), 2);
    }

    void listModelRolesAndLookUps()
    {
        // The tester is attached before the model changes, so it checks the signals of the refresh
        // below as well.
        QAbstractItemModelTester tester(
            controller()->notemodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!controller()->getLastNote().value("msgid").isValid());
        QVariantMap twoLines = serverNote(11, "第一行\n第二行", 0, 45000.75);
        mergeServerList({ serverNote(10, "older", 0, 45000.25), twoLines });
        addLocal("本地");
        controller()->refershModel();
        QTRY_COMPARE(controller()->notemodel()->rowCount(), 3);
        NoteListModel *model = controller()->notemodel();
        // Newest change first: the local note, written now.
        QCOMPARE(model->data(model->index(0), NoteTableModel::CaptionRole).toString(), QString("本地"));
        // The role gives the state as text, so a new note ("0") can be told from a synchronised
        // one, whose null becomes an empty string.
        QCOMPARE(model->data(model->index(0), NoteTableModel::UnUploadRole).toString(), QString("0"));
        QCOMPARE(model->data(model->index(1), NoteTableModel::CaptionRole).toString(), QString("第一行 第二行"));
        QCOMPARE(model->data(model->index(1), NoteTableModel::UnUploadRole).toString(), QString(""));
        // 45000.75 is day 45000, 2023-03-15, plus three quarters of a day, which makes 18:00.
        QCOMPARE(model->data(model->index(1), NoteTableModel::LastDateRole).toString(), QString("2023-03-15 18:00:00"));
        QCOMPARE(controller()->getOneNote(11).value("caption").toString(), QString("第一行 第二行"));
        QVERIFY(controller()->getOneNote(12).isEmpty());
        const QVariantMap day = controller()->getDayNotes("20230315");
        // 45000.25 and 45000.75 fall on the same day, so both server notes count; the local note
        // carries today's date. The day must be written without hyphens, as the next check shows.
        QCOMPARE(day.value("count").toInt(), 2);
        QCOMPARE(controller()->getDayNotes("2023-03-15").value("count").toInt(), 0);
    }
};

EK_TEST_GUILESS_MAIN(TestNotes)

#include "tst_notes.moc"
