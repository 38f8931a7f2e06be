#include "answerteller.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "filedialogsteps.h"
#include "functioncontroller.h"
#include "harness.h"
#include "programsteps.h"
#include "qmldoorsteps.h"

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
// Upper limit for waits on the service or on a window. A wait ends as soon as its condition holds,
// so the full 30 seconds pass only when something fails. QTRY macros without this value use Qt
// Test's shorter default, for changes expected to follow at once.
const int kWaitMs = 30000;
// The largest attachment a diary takes: 30 MiB.
const qint64 kLargest = 31457280;

using EkTest::itemShown;
using EkTest::itemText;
using QmlDoorSteps::openFrom;
using QmlDoorSteps::waitForShownWindow;

} // namespace

// Writing office records through the windows the QML interface's main view and tray open, against
// the stand-in: the diary composer tells which picked file it refuses, the work board's new note
// is kept on this computer while the service does not answer, and a plan's or schedule's window
// takes no answer meant for another window.
class TestOfficeCompose : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test class, and nothing here deletes what a test has stored. That is
    // why the tests type contents and captions of their own: a count of rows by content would
    // otherwise include an earlier test's record.
    Harness m_harness;
    // Removed with the files in it when the test object is destroyed.
    QTemporaryDir m_files;

    // A failing QVERIFY2 returns from this helper only. The test is marked as failed, but the
    // caller goes on with its next statement, so a step that depends on the click still needs its
    // own check.
    static void click(QQuickWindow *window, const QString &name)
    {
        QVERIFY2(EkTest::clickNamed(window, name), qPrintable(name));
    }

    // A picture that cannot be saved fails the test as well, although like click it does not stop
    // the caller.
    static void screenshot(QQuickWindow *window, const QString &name)
    {
        QVERIFY(EkTest::saveScreenshot(window, name));
    }

    // Opens the board from the tray and the create frame from the board. The board stays open, and
    // tests that need it fetch it afterwards by its object name.
    static QQuickWindow *boardCreateFrame()
    {
        if (!EntryPointSteps::clickTrayEntry(QStringLiteral("工作看板")))
            return nullptr;
        return openFrom(waitForShownWindow(QStringLiteral("workBoardWindow")), "workBoardNew", "workPanelCreateFrame");
    }

    // The board's item of that kind whose content holds the text, opened in the item window.
    static QQuickWindow *openBoardItem(const QString &kind, const QString &content)
    {
        // The board is looked up, not opened: a caller must have it on screen already, for example
        // through boardCreateFrame.
        QQuickWindow *board = EkTest::shownWindow(QStringLiteral("workBoardWindow"));
        if (!board || !EkTest::activateWindow(board, kWaitMs))
            return nullptr;
        // Stays -1 until a match is found, and doubles as the result of the wait below, whose own
        // return value is therefore not needed.
        int at = -1;
        QTest::qWaitFor([&] {
            // Read again at each poll, because a record saved a moment ago may join the list only
            // later.
            const QVariantList items = EkTest::windowItem(board, "workBoard")->property("items").toList();
            // The condition at < 0 ends the loop at the first match, so later items holding the
            // same text do not replace it.
            for (int i = 0; i < items.size() && at < 0; ++i) {
                const QVariantMap item = items.at(i).toMap();
                if (item.value("type") == kind && item.value("content").toString().contains(content))
                    at = i;
            }
            return at >= 0;
        }, kWaitMs);
        // The index counts the items of every kind together, not only those of the wanted kind.
        // With a schedule at 0 and the wanted plan at 1, the item clicked is
        // "workBoardItem_plan_1".
        if (at < 0 || !EkTest::clickNamed(board, QString("workBoardItem_%1_%2").arg(kind).arg(at)))
            return nullptr;
        return waitForShownWindow(QStringLiteral("viewFrame"));
    }

    // A new calendar entry's editor from a calendar window opened anew (each calendar window makes
    // its own editor), its entry typed; `others`, the editors open already.
    static QQuickWindow *newCalendarEntry(const QString &content, const QList<QQuickWindow *> &others)
    {
        if (QQuickWindow *open = EkTest::shownWindow(QStringLiteral("workCalendarFarm"))) {
            // Guards against finding the old window again: it is closed and its deletion awaited
            // before a calendar is opened, since both carry the same object name.
            const QPointer<QQuickWindow> closing(open);
            open->close();
            if (!QTest::qWaitFor([&] { return !closing; }, kWaitMs))
                return nullptr;
        }
        // The calendar is on the application page once added to it: opened as its tile opens it.
        FunctionController::getInstance()->openFunction(9, QStringLiteral("日历"));
        QQuickWindow *calendar = waitForShownWindow(QStringLiteral("workCalendarFarm"));
        if (!calendar || !EkTest::activateWindow(calendar, kWaitMs) || !EkTest::clickNamed(calendar, "newCalendarButton"))
            return nullptr;
        // Editors share one object name, so a search by name alone could give back an editor that
        // is still open. Passing those in `others` leaves only the new one to be found.
        QQuickWindow *editor = QmlDoorSteps::waitForOtherWindow(QStringLiteral("newCalendarView"), others);
        if (!editor || !EkTest::activateWindow(editor, kWaitMs)
            || !EkTest::typeText(editor, "calendarContentInput", content, kWaitMs))
            return nullptr;
        return editor;
    }

    // The application's window (项目计划, 日程任务) from its tile, and its new-record window.
    static QQuickWindow *openNewRecordWindow(const QString &prefix, const QString &tile, QQuickWindow **app)
    {
        // The caller gets two windows: the application's through `app`, the new-record window as
        // the result. `app` is set before the checks, so it may be filled even when the result is
        // null.
        QmlDoorSteps::clickAppTile(tile);
        *app = waitForShownWindow(prefix + "View");
        if (!*app || !EkTest::activateWindow(*app, kWaitMs))
            return nullptr;
        // The application offers one of two buttons for a new record, and which one is known only
        // once its page has loaded. The wait accepts either; the choice is made afterwards by
        // looking again.
        QTest::qWaitFor([&] { return itemShown(*app, "defaultPageButton") || itemShown(*app, prefix + "NewButton"); },
            kWaitMs);
        // With the prefix "plan" the button is "planNewButton", unless the default page is shown,
        // and the window awaited is "newPlanView".
        return openFrom(*app, itemShown(*app, "defaultPageButton") ? "defaultPageButton" : prefix + "NewButton",
            "new" + prefix.left(1).toUpper() + prefix.mid(1) + "View");
    }

    // A file of that size in the test's folder (sparse: nothing of it is read when refused).
    QString makeFile(const QString &name, qint64 size)
    {
        // The file object closes the file when the method returns, so its full size is on disk
        // before a file dialog picks it.
        QFile file(m_files.filePath(name));
        // The text is 17 bytes; resize then brings the file to exactly `size` bytes, for example
        // 2048 or 31457281, without writing the rest. A failure gives an empty name, which the
        // caller checks.
        if (!file.open(QIODevice::WriteOnly) || !file.write("diary attachment\n") || !file.resize(size))
            return QString();
        return file.fileName();
    }

    // 添加附件 in the composer, the file picked in the file dialog.
    void attach(QQuickWindow *writer, const QString &name)
    {
        // Activated on each call, because a test may attach twice and the file dialog of the first
        // round has been in front since.
        QVERIFY(EkTest::activateWindow(writer, kWaitMs));
        click(writer, "diaryAddAttachment");
        // The dialog is given the folder and the bare file name apart, so `name` must be one that
        // makeFile has already created in m_files.
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { name }, kWaitMs));
    }

private slots:
    // If a check fails here, Qt Test runs none of the tests, so they may rely on being logged in
    // with the main window shown.
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        // A window can exist before it is on screen; isExposed is awaited so that typing and
        // clicking reach a window that is really shown.
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), kWaitMs);
    }

    // Runs after every test and every data row, also when one stopped at a failed check. Switches
    // that a test left on would otherwise hold or drop the answers of the next one.
    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
        // Silenced and held are different states: a silenced command gets no answer at all, while
        // a held one is answered when its hold is released. Both are cleared, whichever the test
        // used. A test that holds or silences a further command must add it to these lists.
        for (const char *silenced : { "122", "124", "125" })
            m_harness.server().control(QString("silence %1 off").arg(silenced));
        for (const char *held : { "122/0", "123/0", "124/0", "125/0", "87/56", "87/59" })
            m_harness.server().control(QString("hold %1 off").arg(held));
        m_harness.server().control("org-silence 56 off");
        m_harness.server().control("crm-fault off");
        // Several create frames can be open at once, as twoNewRecordsEachTakeTheirOwnAnswer shows,
        // so all top-level windows are gone through. The loop by name further down closes one
        // window for each name.
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            if (top->objectName() == QLatin1String("workPanelCreateFrame") && top->isVisible())
                top->close();
        }
        for (const char *name : { "newDiaryView", "diaryView", "newNoteView", "noteView", "workBoardWindow",
                 "workPanelCreateFrame", "newPlanView", "newScheduleView", "planView", "scheduleView", "viewFrame",
                 "newCalendarView", "workCalendarFarm", "cardView" }) {
            if (QQuickWindow *open = EkTest::shownWindow(name))
                open->close();
        }
    }

    // A picked file the composer refuses (larger than 30 MiB, or attached already) is told in the
    // composer's message box, also once the diary window it was opened from is closed; the file
    // is not listed among the attachments.
    void diaryComposerTellsWhatItRefuses_data()
    {
        // `twice` attaches the same file a first time before the attempt that is refused; `told`
        // is the part of the message that follows the file's name.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("diariesClosed");
        QTest::addColumn<QString>("told");
        // One byte over the limit, 31457281, is the smallest size that must be refused.
        QTest::newRow("larger than 30M") << kLargest + 1 << false << false << "大小超过30M，无法上传！";
        QTest::newRow("larger than 30M, diaries closed") << kLargest + 1 << false << true << "大小超过30M，无法上传！";
        // At 2048 bytes the size cannot be the reason for the refusal, which leaves the second
        // attaching of the same file.
        QTest::newRow("attached already") << qint64(2048) << true << false << "已上传，无法重复上传！";
    }

    void diaryComposerTellsWhatItRefuses()
    {
        QFETCH(qint64, size);
        QFETCH(bool, twice);
        QFETCH(bool, diariesClosed);
        QFETCH(QString, told);
        // Counts the rows over the calls, so each row has a file and a screenshot of its own: the
        // third row uses 周报附件3.dat and officecompose-refused-3.png.
        static int rows = 0;
        const QString name = QStringLiteral("周报附件%1.dat").arg(++rows);
        QVERIFY(!makeFile(name, size).isEmpty());

        QmlDoorSteps::clickAppTile(QStringLiteral("工作日志"));
        QQuickWindow *diaries = waitForShownWindow(QStringLiteral("diaryView"));
        QQuickWindow *writer = openFrom(diaries, "newDiaryButton", "newDiaryView");
        QVERIFY(writer);
        // The composer has to outlive the window it was opened from. Waiting until that window is
        // deleted, not merely hidden, rules out that the refusal is told with its help.
        if (diariesClosed) {
            QPointer<QQuickWindow> closing(diaries);
            click(diaries, "btnClose");
            QTRY_VERIFY(!closing);
        }
        // The first attaching must be accepted and listed before the second starts; otherwise
        // there would be nothing yet for the second to repeat.
        if (twice) {
            attach(writer, name);
            QTRY_VERIFY_WITH_TIMEOUT(itemShown(writer, "diaryUpload_0"), kWaitMs);
        }
        attach(writer, name);
        // Told as the file dialog closes.
        QTRY_VERIFY(itemShown(writer, "diaryRefusalDialog"));
        // The whole text is compared, the file's name included, as in "文件 周报附件3.dat 已上传，无法重复上传！".
        QCOMPARE(itemText(writer, "messageDialogText"), "文件 " + name + " " + told);
        // A refusal leaves nothing to choose, so the box must show no reject button.
        QVERIFY(!itemShown(writer, "messageDialogReject"));
        // In the `twice` row the file accepted first stays listed at 0, while in the other rows
        // nothing is listed. An entry at 1 would be the refused file.
        QCOMPARE(itemShown(writer, "diaryUpload_0"), twice);
        QVERIFY(!itemShown(writer, "diaryUpload_1"));
        screenshot(writer, QStringLiteral("officecompose-refused-%1.png").arg(rows));
        click(writer, "messageDialogAccept");
        QTRY_VERIFY(!itemShown(writer, "diaryRefusalDialog"));
        // Waiting for the composer to be deleted lets the next row open a new one instead of
        // finding this one by its name.
        QPointer<QQuickWindow> composer(writer);
        click(writer, "diaryCancel");
        QTRY_VERIFY(!composer);
    }

    // The work board's "新建便签" writes the note on this computer first: while the service does not
    // answer, the window closes with its success and the notepad lists the note as "本地存储";
    // once the service answers, the note is uploaded. The board's "新建" opens the create frame.
    void workBoardNoteIsKeptLocallyFirst()
    {
        // Switched on before the window opens, so that no upload of the new note can be answered
        // early. An empty reply from control means the switch was not taken.
        QVERIFY(!m_harness.server().control("silence 122 on").isEmpty());
        const QRegularExpression unanswered("command 122 unanswered");
        const int before = m_harness.server().countLogLines(unanswered);
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("工作看板")));
        QQuickWindow *board = waitForShownWindow(QStringLiteral("workBoardWindow"));
        QQuickWindow *note = openFrom(board, "workBoardNewNote", "newNoteView");
        QVERIFY(note);
        QCOMPARE(itemText(note, "windowTitle"), QString("新建便签"));
        const QString caption = QStringLiteral("看板离线记下");
        QVERIFY(EkTest::typeText(note, "noteTitleField", caption, kWaitMs));
        QVERIFY(EkTest::typeText(note, "noteContentBox", QStringLiteral("服务没有回答时在看板写的"), kWaitMs));
        click(note, "newNoteSaveButton");
        // The success is expected while command 122 is still silenced, so it can only speak for
        // the copy kept on this computer.
        QTRY_COMPARE(itemText(note, "alertText"), QString("新建便签成功"));
        // No mask may cover the window, as it has no answer to wait for.
        QVERIFY(!itemShown(note, "maskLayer"));
        screenshot(note, "officecompose-board-note-saved.png");
        // The note window closes by itself after its success message; nothing is clicked for it,
        // hence the long wait.
        QPointer<QQuickWindow> closing(note);
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kWaitMs);
        QCOMPARE(ProgramSteps::count("select count(*) from note where caption = ?", { caption }), 1);

        QmlDoorSteps::clickAppTile(QStringLiteral("便签"));
        QQuickWindow *notepad = waitForShownWindow(QStringLiteral("noteView"));
        QVERIFY(notepad);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(notepad, "noteRowCaption"), caption, kWaitMs);
        QVERIFY(itemShown(notepad, "localMark"));
        // Checked before the silence is lifted: the program did try to upload the note and got no
        // answer, so the local mark is not there merely because nothing was sent.
        QVERIFY(m_harness.server().waitForLog(unanswered, before + 1));
        screenshot(notepad, "officecompose-board-note-local.png");
        QVERIFY(!m_harness.server().control("silence 122 off").isEmpty());
        // No click asks for the upload. The program has to send the note again by itself, and the
        // mark changes from local to cloud once that succeeds.
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(notepad, "cloudMark"), kWaitMs);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("note ekid=10001 edit=0 msgid=\\d+ result=0")));

        // The board has stayed open since the note was started from it, so it is used again for
        // its other button.
        QQuickWindow *create = openFrom(board, "workBoardNew", "workPanelCreateFrame");
        QVERIFY(create);
        QTRY_VERIFY(itemShown(create, "planContentBox"));
        screenshot(create, "officecompose-board-create-frame.png");
    }

    // A record saved in the board's create frame is told on the board: the frame goes as it saves,
    // and the success it showed on itself went with it.
    void boardCreateFrameTellsItsSaveOnTheBoard_data()
    {
        // `logged` is a regular expression, not plain text: \\d+ stands for an id that the test
        // cannot know beforehand.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("logged");
        // A plan is logged with planid, a schedule and a note with msgid, so each row brings its
        // own pattern.
        QTest::newRow("plan") << "createPlanTab" << "planContentBox" << "createPlanViewSave" << "新建计划成功"
                              << "plan ekid=10001 edit=0 planid=\\d+ result=0";
        QTest::newRow("schedule") << "createScheduleTab" << "scheduleContentBox" << "createScheduleViewSave" << "新建成功"
                                  << "schedule ekid=10001 edit=0 msgid=\\d+ result=0";
        QTest::newRow("note") << "createNoteTab" << "noteContentBox" << "createNoteSave" << "新建便签成功"
                              << "note ekid=10001 edit=0 msgid=\\d+ result=0";
    }

    void boardCreateFrameTellsItsSaveOnTheBoard()
    {
        QFETCH(QString, tab);
        QFETCH(QString, field);
        QFETCH(QString, save);
        QFETCH(QString, told);
        QFETCH(QString, logged);
        QQuickWindow *create = boardCreateFrame();
        QVERIFY(create);
        // Fetched before saving, because the frame will be gone by the time the message is looked
        // for and only the board can show it.
        QQuickWindow *board = EkTest::shownWindow(QStringLiteral("workBoardWindow"));
        QVERIFY(board);
        click(create, tab);
        QTRY_VERIFY(itemShown(create, field));
        QVERIFY(EkTest::typeText(create, field, QStringLiteral("看板新建后说成功的") + tab, kWaitMs));
        // Earlier tests or rows may have logged the same kind of record, so only a line beyond
        // this count belongs to the save below.
        const int before = m_harness.server().countLogLines(QRegularExpression(logged));
        // The raw pointer `create` dangles once the frame is deleted, so after the save only this
        // guarded pointer may be asked.
        const QPointer<QQuickWindow> frame(create);
        click(create, save);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(logged), before + 1));
        QTRY_VERIFY_WITH_TIMEOUT(!frame, kWaitMs);
        // The board may be told a moment after the frame has gone, so the text is waited for
        // rather than read once.
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::visibleTexts(board, "alertText").contains(told), kWaitMs);
        screenshot(board, QString("officecompose-board-told-%1.png").arg(tab));
    }

    // Two boards' create frames save a record of one caption while the service holds the answers,
    // which it then gives one at a time: the first is stored and its frame goes, while the second
    // frame still waits; the second note is refused (a note of that caption is stored), and its
    // frame says so and keeps what was written, a second plan or schedule is stored too.
    void twoNewRecordsEachTakeTheirOwnAnswer_data()
    {
        // A row with no secondTold expects the second record to be stored like the first. `alert`
        // names the item that tells the refusal and is used only by the note row.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("secondTold");
        QTest::newRow("note") << "note" << 122 << "createNoteSave" << "createNoteAlert" << "已存在同名便签";
        QTest::newRow("plan") << "plan" << 124 << "createPlanViewSave" << "" << "";
        QTest::newRow("schedule") << "schedule" << 125 << "createScheduleViewSave" << "" << "";
    }

    void twoNewRecordsEachTakeTheirOwnAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(int, command);
        QFETCH(QString, save);
        QFETCH(QString, alert);
        QFETCH(QString, secondTold);
        const QString caption = QStringLiteral("两窗同名") + kind;
        // The hold switch takes the command with a suffix, so command 122 becomes "122/0" both in
        // the switch and in the log line that reports a held request.
        const QString changes = QString("%1/0").arg(command);
        // From the kind "note" come the tab "createNoteTab" and the field "noteContentBox".
        const QString tab = "create" + kind.left(1).toUpper() + kind.mid(1) + "Tab";
        const QString content = kind + "ContentBox";
        // The hold must be on before either frame saves, so that both requests are pending
        // together.
        QVERIFY(!m_harness.server().control("hold " + changes + " on").isEmpty());
        const QRegularExpression held("command " + changes + " held");
        QList<QQuickWindow *> frames;
        for (int i = 0; i < 2; ++i) {
            if (QQuickWindow *board = EkTest::shownWindow(QStringLiteral("workBoardWindow"))) {
                // A board closed leaves its create frame; the board opened again makes another.
                QPointer<QQuickWindow> closing(board);
                click(board, "btnClose");
                QTRY_VERIFY(!closing);
            }
            QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("工作看板")));
            QQuickWindow *board = waitForShownWindow(QStringLiteral("workBoardWindow"));
            QVERIFY(board && EkTest::activateWindow(board, kWaitMs));
            // Clicked directly rather than through openFrom: in the second round the first frame
            // is still open under the same name, and waitForOtherWindow passes over the frames
            // collected so far.
            click(board, "workBoardNew");
            QQuickWindow *create = QmlDoorSteps::waitForOtherWindow(QStringLiteral("workPanelCreateFrame"), frames);
            QVERIFY(create && EkTest::activateWindow(create, kWaitMs));
            frames << create;
            click(create, tab);
            QTRY_VERIFY(itemShown(create, content));
            QVERIFY(EkTest::typeText(create, kind + "TitleField", caption, kWaitMs));
            // The caption is the same in both frames but the content is numbered, so it can be
            // told at the end whose text a frame holds.
            QVERIFY(EkTest::typeText(create, content, QStringLiteral("第%1个窗口写的").arg(i + 1), kWaitMs));
            // Waiting for the held line before the next round starts fixes the order of the
            // requests: the first frame's is pending before the second frame saves.
            const int before = m_harness.server().countLogLines(held);
            click(create, save);
            QVERIFY(m_harness.server().waitForLog(held, before + 1));
        }
        const QPointer<QQuickWindow> first(frames.at(0));
        const QPointer<QQuickWindow> second(frames.at(1));
        // \\w+ matches planid as well as msgid, so one pattern serves all three kinds.
        const QRegularExpression stored(kind + " ekid=10001 edit=0 \\w+=\\d+ result=0");
        const int storedBefore = m_harness.server().countLogLines(stored);
        // "next" releases a single held answer and reports how many it gave. Any number but 1
        // would make the checks on the two frames meaningless.
        QCOMPARE(m_harness.server().control("hold " + changes + " next").value("answered").toInt(), 1);
        QVERIFY(m_harness.server().waitForLog(stored, storedBefore + 1));
        QTRY_VERIFY_WITH_TIMEOUT(!first, kWaitMs);
        // Checked before `second` is used, so a frame that closed wrongly is reported as such
        // instead of being read through a null pointer.
        QVERIFY2(second, "the second frame closed on the first one's answer");
        // The saving mask is the visible sign that this frame is still waiting for its own answer.
        QVERIFY(EkTest::visibleTexts(second, "maskText").contains(QStringLiteral("正在保存")));
        screenshot(second, QString("officecompose-two-%1s-waiting.png").arg(kind));

        // Switching the hold off also gives the answer still pending, which belongs to the second
        // frame.
        QVERIFY(!m_harness.server().control("hold " + changes + " off").isEmpty());
        if (secondTold.isEmpty()) {
            // One stored line came from the first frame, so the second frame's makes it
            // storedBefore + 2.
            QVERIFY(m_harness.server().waitForLog(stored, storedBefore + 2));
            QTRY_VERIFY_WITH_TIMEOUT(!second, kWaitMs);
        } else {
            QVERIFY(m_harness.server().waitForLog(QRegularExpression(kind + " ekid=10001 edit=0 \\w+=\\d+ result=3")));
            // The refusal is told in the second frame (its message fades, its text stays).
            QTRY_VERIFY_WITH_TIMEOUT(!second || itemText(second, alert) == secondTold, kWaitMs);
            QVERIFY2(second, "the refused record's frame closed as if it were saved");
            screenshot(second, QString("officecompose-two-%1s-refused.png").arg(kind));
            // A refused record must remain available to the user: the text is still the second
            // frame's own and was not cleared.
            QCOMPARE(itemText(second, content + "Area"), QStringLiteral("第2个窗口写的"));
        }
        // Two rows share the caption when both records were stored, one when the second was
        // refused. The kind is also the name of the table.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(QString("select count(*) from %1 where caption = ?").arg(kind),
                                      { caption }),
            secondTold.isEmpty() ? 2 : 1, kWaitMs);
    }

    // A plan or schedule drafted in its application's new window stays there while the board's
    // create frame saves another; an edit drafted in the application's window stays while the
    // same record is edited and saved in the board's item window.
    void windowsKeepTheirDraftsWhileAnotherSaves_data()
    {
        // `id` is the name under which the log gives the record's id, so the patterns can be exact
        // for each kind.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("id");
        QTest::newRow("schedule") << "schedule" << "日程任务" << "msgid";
        QTest::newRow("plan") << "plan" << "项目计划" << "planid";
    }

    void windowsKeepTheirDraftsWhileAnotherSaves()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, tile);
        QFETCH(QString, id);
        const QString content = prefix + "ContentBox";
        QmlDoorSteps::clickAppTile(tile);
        QQuickWindow *app = waitForShownWindow(prefix + "View");
        QVERIFY(app && EkTest::activateWindow(app, kWaitMs));
        // Either button means that the page has loaded; which one appears depends on what the
        // application has to show.
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(app, "defaultPageButton") || itemShown(app, prefix + "NewButton"), kWaitMs);
        QQuickWindow *writer = openFrom(app, itemShown(app, "defaultPageButton") ? "defaultPageButton" : prefix + "NewButton",
            "new" + prefix.left(1).toUpper() + prefix.mid(1) + "View");
        QVERIFY(writer);
        const QPointer<QQuickWindow> drafted(writer);
        const QString draft = QStringLiteral("窗口里还没保存的") + tile;
        QVERIFY(EkTest::typeText(writer, content, draft, kWaitMs));

        QQuickWindow *create = boardCreateFrame();
        QVERIFY(create);
        // The common start of two names: "createPlan" leads to "createPlanTab" and
        // "createPlanViewSave".
        const QString tab = "create" + prefix.left(1).toUpper() + prefix.mid(1);
        click(create, tab + "Tab");
        QTRY_VERIFY(itemShown(create, content));
        // Differs from the draft, so a draft overwritten by the other window's text would show in
        // the comparison below.
        const QString saved = QStringLiteral("看板里保存的") + tile;
        QVERIFY(EkTest::typeText(create, content, saved, kWaitMs));
        const QPointer<QQuickWindow> frame(create);
        click(create, tab + "ViewSave");
        const QString created = prefix + " ekid=10001 edit=0 " + id + "=\\d+ result=0";
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(created)));
        QTRY_VERIFY_WITH_TIMEOUT(!frame, kWaitMs);
        // The window is checked to exist before its text is read through the raw pointer.
        QVERIFY(drafted && drafted->isVisible());
        QCOMPARE(itemText(writer, content), draft);
        screenshot(writer, QString("officecompose-%1-draft-kept.png").arg(prefix));
        writer->close();
        // The draft is dropped with its window. The second half needs only the application's
        // window and begins when this one is gone.
        QTRY_VERIFY(!drafted);

        QVERIFY(EkTest::activateWindow(app, kWaitMs));
        // Nothing is selected by a click here: the application's window has to come to the record
        // saved from the board by itself before that record can be edited.
        QTRY_COMPARE_WITH_TIMEOUT(itemText(app, prefix + "ShownContent"), saved, kWaitMs);
        // The button can be visible before it may be used, so its enabled state is awaited; a
        // click on a disabled button would do nothing.
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::windowItem(app, prefix + "EditButton")->property("enabled").toBool(), kWaitMs);
        click(app, prefix + "EditButton");
        QTRY_VERIFY(itemShown(app, prefix + "EditSave"));
        const QString editDraft = QStringLiteral("窗口里改了一半的") + tile;
        QVERIFY(EkTest::retypeText(app, content, editDraft, kWaitMs));

        // The item window is found by the stored text. The unfinished edit in the application's
        // window has not been saved, so the board still lists `saved`.
        QQuickWindow *item = openBoardItem(prefix, saved);
        QVERIFY(item);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(item, prefix + "ShownContent"), saved, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::windowItem(item, prefix + "EditButton")->property("enabled").toBool(), kWaitMs);
        click(item, prefix + "EditButton");
        QTRY_VERIFY(itemShown(item, prefix + "EditSave"));
        QVERIFY(EkTest::retypeText(item, content, QStringLiteral("项目窗口里改好的") + tile, kWaitMs));
        click(item, prefix + "EditSave");
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(prefix + " ekid=10001 edit=1 " + id + "=\\d+ result=0")));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(item, "alertText"), QString("保存成功"), kWaitMs);
        // The item window leaves its edit mode on the answer, while the application's window must
        // remain in it with the half-written text and without the success message.
        QTRY_VERIFY(!itemShown(item, prefix + "EditSave"));
        QVERIFY(itemShown(app, prefix + "EditSave"));
        QCOMPARE(itemText(app, content), editDraft);
        QVERIFY(itemText(app, "alertText") != QStringLiteral("保存成功"));
        screenshot(app, QString("officecompose-%1-edit-kept.png").arg(prefix));
    }

    // One record edited in its application's window and in the board's item window, both saved
    // while the service holds the answers, which it gives one at a time: each pane takes the
    // answer to its own edit, the item window still waiting once the application's is saved.
    void twoPanesOfOneRecordEachTakeTheirOwnAnswer_data()
    {
        // `command` is what the hold switch needs, while `id` is needed for the log pattern.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("command");
        QTest::newRow("plan") << "plan" << "项目计划" << "planid" << 124;
        QTest::newRow("schedule") << "schedule" << "日程任务" << "msgid" << 125;
    }

    void twoPanesOfOneRecordEachTakeTheirOwnAnswer()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, tile);
        QFETCH(QString, id);
        QFETCH(int, command);
        const QString content = prefix + "ContentBox";
        // A record of its own is made first, with a content that both windows can be matched
        // against, so that they surely show the same one.
        const QString saved = QStringLiteral("两处同时改的") + tile;
        QQuickWindow *create = boardCreateFrame();
        QVERIFY(create);
        const QString tab = "create" + prefix.left(1).toUpper() + prefix.mid(1);
        click(create, tab + "Tab");
        QTRY_VERIFY(itemShown(create, content));
        QVERIFY(EkTest::typeText(create, content, saved, kWaitMs));
        const QPointer<QQuickWindow> frame(create);
        click(create, tab + "ViewSave");
        // The frame closing means that the record was answered. The hold is switched on only
        // later, so that it catches the two edits and not this save.
        QTRY_VERIFY_WITH_TIMEOUT(!frame, kWaitMs);

        QmlDoorSteps::clickAppTile(tile);
        QQuickWindow *app = waitForShownWindow(prefix + "View");
        QVERIFY(app && EkTest::activateWindow(app, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(app, prefix + "ShownContent"), saved, kWaitMs);
        QQuickWindow *item = openBoardItem(prefix, saved);
        QVERIFY(item);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(item, prefix + "ShownContent"), saved, kWaitMs);
        const QString changes = QString("%1/0").arg(command);
        QVERIFY(!m_harness.server().control("hold " + changes + " on").isEmpty());
        const QRegularExpression held("command " + changes + " held");
        const QRegularExpression edited(prefix + " ekid=10001 edit=1 " + id + "=\\d+ result=0");
        const int editedBefore = m_harness.server().countLogLines(edited);
        // The order fixes which answer comes first: the application's edit is held before the item
        // window's is sent, so the single release below belongs to the application.
        for (QQuickWindow *pane : { app, item }) {
            QVERIFY(EkTest::activateWindow(pane, kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(EkTest::windowItem(pane, prefix + "EditButton")->property("enabled").toBool(), kWaitMs);
            click(pane, prefix + "EditButton");
            QTRY_VERIFY(itemShown(pane, prefix + "EditSave"));
            // The window's object name makes the texts differ: a plan's edits end in "planView"
            // and "viewFrame", which later shows whose edit was stored.
            QVERIFY(EkTest::retypeText(pane, content, saved + pane->objectName(), kWaitMs));
            const int before = m_harness.server().countLogLines(held);
            click(pane, prefix + "EditSave");
            QVERIFY(m_harness.server().waitForLog(held, before + 1));
        }

        // Exactly one of the two held answers is given, the application's; the other stays pending
        // for the checks on the item window.
        QCOMPARE(m_harness.server().control("hold " + changes + " next").value("answered").toInt(), 1);
        QVERIFY(m_harness.server().waitForLog(edited, editedBefore + 1));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(app, "alertText"), QString("保存成功"), kWaitMs);
        QTRY_VERIFY(!itemShown(app, prefix + "EditSave"));
        // The mask still shown, the save button still there and no success message together mean
        // that the item window has taken no answer yet.
        QVERIFY2(EkTest::visibleTexts(item, "maskText").contains(QStringLiteral("请稍等")),
            "the item window took the application window's answer");
        QVERIFY(itemShown(item, prefix + "EditSave"));
        QVERIFY(itemText(item, "alertText") != QStringLiteral("保存成功"));
        screenshot(item, QString("officecompose-%1-pane-waiting.png").arg(prefix));

        QVERIFY(!m_harness.server().control("hold " + changes + " off").isEmpty());
        // The count was taken before either edit, so the item window's edit is the second new
        // line.
        QVERIFY(m_harness.server().waitForLog(edited, editedBefore + 2));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(item, "alertText"), QString("保存成功"), kWaitMs);
        QVERIFY(EkTest::visibleTexts(item, "maskText").isEmpty());
        QTRY_VERIFY(!itemShown(item, prefix + "EditSave"));
        // The edit saved last is stored, and the item window shows it.
        QTRY_COMPARE_WITH_TIMEOUT(itemText(item, prefix + "ShownContent"), saved + item->objectName(), kWaitMs);
        // Both edits changed the same record, so the one answered last remains, and exactly one
        // row holds its text.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(QString("select count(*) from %1 where content = ?").arg(prefix),
                                      { saved + item->objectName() }),
            1, kWaitMs);
        screenshot(item, QString("officecompose-%1-pane-saved.png").arg(prefix));
    }

    // The service drops the answer to the board's new record and answers the application window's
    // new record after it: the window whose record was stored takes the answer and closes; the
    // board's frame, whose record was never stored, is not told it was saved and still waits.
    void lostAnswerShiftsNoOtherWindow_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("command");
        QTest::newRow("plan") << "plan" << "项目计划" << 124;
        QTest::newRow("schedule") << "schedule" << "日程任务" << 125;
    }

    void lostAnswerShiftsNoOtherWindow()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, tile);
        QFETCH(int, command);
        const QString content = prefix + "ContentBox";
        const QString lost = QStringLiteral("看板里没有回答的") + tile;
        const QString stored = QStringLiteral("窗口里存下的") + tile;
        QQuickWindow *create = boardCreateFrame();
        QVERIFY(create);
        const QString tab = "create" + prefix.left(1).toUpper() + prefix.mid(1);
        click(create, tab + "Tab");
        QTRY_VERIFY(itemShown(create, content));
        QVERIFY(EkTest::typeText(create, content, lost, kWaitMs));
        // The trailing space is part of the switch, which is completed below to "silence 124 on"
        // or "silence 124 off".
        const QString silence = QString("silence %1 ").arg(command);
        // Switched on only around this one save. It goes off as soon as the unanswered request is
        // logged, so that the application's save below, which uses the same command, is answered.
        QVERIFY(!m_harness.server().control(silence + "on").isEmpty());
        const QRegularExpression unanswered(QString("command %1 unanswered").arg(command));
        const int before = m_harness.server().countLogLines(unanswered);
        click(create, tab + "ViewSave");
        QVERIFY(m_harness.server().waitForLog(unanswered, before + 1));
        QVERIFY(!m_harness.server().control(silence + "off").isEmpty());
        // Taken while the frame waits; the checks at the end go through it and would notice a
        // frame that had closed.
        const QPointer<QQuickWindow> frame(create);

        QQuickWindow *app = nullptr;
        QQuickWindow *writer = openNewRecordWindow(prefix, tile, &app);
        QVERIFY(writer);
        QVERIFY(EkTest::typeText(writer, content, stored, kWaitMs));
        const QPointer<QQuickWindow> saving(writer);
        const QRegularExpression created(prefix + " ekid=10001 edit=0 \\w+=\\d+ result=0");
        const int createdBefore = m_harness.server().countLogLines(created);
        click(writer, "new" + prefix.left(1).toUpper() + prefix.mid(1) + "SaveButton");
        QVERIFY(m_harness.server().waitForLog(created, createdBefore + 1));
        // The record in this window was sent second but answered first. Matching answers to
        // windows by order alone would give the answer to the board's frame instead.
        QTRY_VERIFY2_WITH_TIMEOUT(!saving, "the window whose record was stored did not take its answer", kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::visibleTexts(app, "alertText").contains(prefix == "plan" ? "新建计划成功" : "新建成功"),
            kWaitMs);
        QVERIFY2(frame, "the board's frame took the other window's answer");
        QVERIFY(EkTest::visibleTexts(frame, "maskText").contains(QStringLiteral("正在保存")));
        // The frame must still be waiting, so the text AnswerTeller has for an unknown outcome may
        // not have appeared either.
        QVERIFY(!EkTest::visibleTexts(frame, "alertText").contains(AnswerTeller::notKnownText()));
        screenshot(frame, QString("officecompose-lost-%1-frame-waits.png").arg(prefix));
        QCOMPARE(ProgramSteps::count(QString("select count(*) from %1 where content = ?").arg(prefix), { lost }), 0);
        QCOMPARE(ProgramSteps::count(QString("select count(*) from %1 where content = ?").arg(prefix), { stored }), 1);
    }

    // A new record's result whose window is gone is told once where the user is, the main view:
    // the application's window closed before the new-record window's answer, or the new-record
    // window itself closed while the service held the answer.
    void resultOfAClosedWindowIsToldOnce_data()
    {
        // `writerClosed` chooses the window that is closed: the new-record window after its save
        // if true, the application's window before the save if false.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("writerClosed");
        QTest::addColumn<QString>("told");
        QTest::newRow("plan, its application closed") << "plan" << "项目计划" << 124 << false << "新建计划成功";
        QTest::newRow("plan, its window closed") << "plan" << "项目计划" << 124 << true << "新建计划成功";
        QTest::newRow("schedule, its application closed") << "schedule" << "日程任务" << 125 << false << "新建成功";
        QTest::newRow("schedule, its window closed") << "schedule" << "日程任务" << 125 << true << "新建成功";
    }

    void resultOfAClosedWindowIsToldOnce()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, tile);
        QFETCH(int, command);
        QFETCH(bool, writerClosed);
        QFETCH(QString, told);
        QQuickWindow *app = nullptr;
        QQuickWindow *writer = openNewRecordWindow(prefix, tile, &app);
        QVERIFY(writer);
        // The flag is put in as 0 or 1, so the two rows of one kind store different contents and
        // the count at the end can expect exactly 1.
        const QString content = QStringLiteral("窗口关了才回答的%1%2").arg(tile).arg(writerClosed);
        QVERIFY(EkTest::typeText(writer, prefix + "ContentBox", content, kWaitMs));
        const QPointer<QQuickWindow> opener(app);
        const QPointer<QQuickWindow> saving(writer);
        // The application's window is closed before saving, and the new-record window must survive
        // it, since the save is still to be clicked there.
        if (!writerClosed) {
            click(app, "btnClose");
            QTRY_VERIFY(!opener);
            QVERIFY(saving && EkTest::activateWindow(writer, kWaitMs));
        }
        const QString changes = QString("%1/0").arg(command);
        QVERIFY(!m_harness.server().control("hold " + changes + " on").isEmpty());
        const QRegularExpression held("command " + changes + " held");
        const int heldBefore = m_harness.server().countLogLines(held);
        click(writer, "new" + prefix.left(1).toUpper() + prefix.mid(1) + "SaveButton");
        // Only when the request is known to be held is it certain that closing the window comes
        // before the answer.
        QVERIFY(m_harness.server().waitForLog(held, heldBefore + 1));
        if (writerClosed) {
            click(writer, "btnClose");
            QTRY_VERIFY(!saving);
        }
        // Set up before the hold is released, as a spy records only signals sent after its
        // creation.
        QSignalSpy tellings(AnswerTeller::getInstance(), &AnswerTeller::told);
        const QRegularExpression created(prefix + " ekid=10001 edit=0 \\w+=\\d+ result=0");
        const int createdBefore = m_harness.server().countLogLines(created);
        QVERIFY(!m_harness.server().control("hold " + changes + " off").isEmpty());
        QVERIFY(m_harness.server().waitForLog(created, createdBefore + 1));
        // Already true if the writer was closed above. In the other rows the answer itself must
        // close it.
        QTRY_VERIFY_WITH_TIMEOUT(!saving, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(tellings.count(), 1, kWaitMs);
        // The first argument of the signal is the text shown to the user.
        QCOMPARE(tellings.at(0).at(0).toString(), told);
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        QVERIFY(main);
        QTRY_VERIFY(EkTest::visibleTexts(main, "mainNotice").contains(told));
        screenshot(main, QString("officecompose-told-on-main-%1-%2.png").arg(prefix).arg(writerClosed));
        // Stored and listed again, and told no second time.
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count(QString("select count(*) from %1 where content = ?").arg(prefix), { content }), 1, kWaitMs);
        // Asked again after the record has been stored, because handling the stored record must
        // not lead to a second telling.
        QCOMPARE(tellings.count(), 1);
    }

    // The service drops the first calendar editor's entry and stores the second's: the second
    // editor takes its answer, which names its entry, and closes; the first still waits.
    void lostCalendarAnswerShiftsNoOtherEditor()
    {
        QQuickWindow *first = newCalendarEntry(QStringLiteral("没有回答的日程"), {});
        QVERIFY(first);
        // The calendar's requests have a silence switch of their own, set by the sub-command
        // instead of the command used for plans and schedules.
        QVERIFY(!m_harness.server().control("org-silence 56 on").isEmpty());
        const QRegularExpression unanswered("org sub=56 unanswered");
        const int before = m_harness.server().countLogLines(unanswered);
        click(first, "calendarSave");
        QVERIFY(m_harness.server().waitForLog(unanswered, before + 1));
        // Lifted before the second editor saves, since both editors send the same request and only
        // the first is to be lost.
        QVERIFY(!m_harness.server().control("org-silence 56 off").isEmpty());
        const QPointer<QQuickWindow> firstShown(first);

        // This closes and reopens the calendar window while the first editor stays open; passing
        // `first` keeps that editor from being taken for the new one.
        QQuickWindow *second = newCalendarEntry(QStringLiteral("存下的日程"), { first });
        QVERIFY(second);
        const QPointer<QQuickWindow> secondShown(second);
        const QRegularExpression stored("calendar sub=56 ekid=10001 org=1001 ok");
        const int storedBefore = m_harness.server().countLogLines(stored);
        click(second, "calendarSave");
        QVERIFY(m_harness.server().waitForLog(stored, storedBefore + 1));
        QTRY_VERIFY2_WITH_TIMEOUT(!secondShown, "the editor whose entry was stored did not take its answer", kWaitMs);
        // Existence and visibility are both asked, because a window closed but not yet deleted
        // would pass the first check alone.
        QVERIFY2(firstShown && firstShown->isVisible(), "the first editor took the second one's answer");
        QVERIFY(EkTest::visibleTexts(first, "maskText").contains(QStringLiteral("正在保存")));
        screenshot(first, "officecompose-lost-calendar-waits.png");
    }

    // A calendar editor closed while the service held its answer: the refusal is told once, on
    // the main view.
    void closedCalendarEditorsRefusalIsToldOnce()
    {
        QQuickWindow *editor = newCalendarEntry(QStringLiteral("被拒的日程"), {});
        QVERIFY(editor);
        // Two switches work together: the fault decides that the answer is a refusal, the hold
        // delays it until the editor is gone.
        QVERIFY(!m_harness.server().control("hold 87/56 on").isEmpty());
        QVERIFY(!m_harness.server().control("crm-fault 56 refuse").isEmpty());
        const QRegularExpression held("command 87/56 held");
        const int before = m_harness.server().countLogLines(held);
        click(editor, "calendarSave");
        QVERIFY(m_harness.server().waitForLog(held, before + 1));
        // The editor still waits at this point, so it is the user's click on close, not an answer,
        // that removes it.
        const QPointer<QQuickWindow> shown(editor);
        click(editor, "btnClose");
        QTRY_VERIFY(!shown);
        // With its editor deleted the refusal has no window to appear in, so it must come through
        // AnswerTeller, recorded from before the release on.
        QSignalSpy tellings(AnswerTeller::getInstance(), &AnswerTeller::told);
        QVERIFY(!m_harness.server().control("hold 87/56 off").isEmpty());
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("calendar sub=56 ekid=10001 refused")));
        QTRY_COMPARE_WITH_TIMEOUT(tellings.count(), 1, kWaitMs);
        QCOMPARE(tellings.at(0).at(0).toString(), QStringLiteral("新建日程失败"));
        QTRY_VERIFY(EkTest::visibleTexts(ProgramSteps::qmlMainWindow(), "mainNotice").contains("新建日程失败"));
    }

    // A diary written from 工作日志 hands its answer to the diary window, which is closed before
    // the service answers: the result is told once, on the main view.
    void diaryOfAClosedListIsToldOnce()
    {
        QVERIFY(!m_harness.server().control("hold 123/0 on").isEmpty());
        QmlDoorSteps::clickAppTile(QStringLiteral("工作日志"));
        QQuickWindow *diaries = waitForShownWindow(QStringLiteral("diaryView"));
        QQuickWindow *writer = openFrom(diaries, "newDiaryButton", "newDiaryView");
        QVERIFY(writer);
        QVERIFY(EkTest::typeText(writer, "diaryContentInput", QStringLiteral("列表关了才回答的日志"), kWaitMs));
        const QRegularExpression held("command 123/0 held");
        const int before = m_harness.server().countLogLines(held);
        const QPointer<QQuickWindow> composer(writer);
        click(writer, "diarySave");
        QVERIFY(m_harness.server().waitForLog(held, before + 1));
        // The composer closes although its answer is still held. From here on the diary window is
        // the one that would tell the result, which is why that window is closed next.
        QTRY_VERIFY(!composer);
        const QPointer<QQuickWindow> list(diaries);
        click(diaries, "btnClose");
        QTRY_VERIFY(!list);
        QSignalSpy tellings(AnswerTeller::getInstance(), &AnswerTeller::told);
        QVERIFY(!m_harness.server().control("hold 123/0 off").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(tellings.count(), 1, kWaitMs);
        // A success is told as carefully as a refusal: once, with its text also found in the main
        // view's notice.
        QCOMPARE(tellings.at(0).at(0).toString(), QStringLiteral("新建日志成功"));
        QTRY_VERIFY(EkTest::visibleTexts(ProgramSteps::qmlMainWindow(), "mainNotice").contains("新建日志成功"));
    }

    // The own card edits the signature line and tells the answer itself while open; closed before
    // the answer, the card's result is told once on the main view.
    void signatureOfTheOwnCard_data()
    {
        // The open card comes first for a reason: both rows expect the same text, and the first
        // also requires that the main view does not show it. In the other order a notice left
        // there could spoil that check.
        QTest::addColumn<bool>("cardClosed");
        QTest::newRow("card open") << false;
        QTest::newRow("card closed") << true;
    }

    void signatureOfTheOwnCard()
    {
        QFETCH(bool, cardClosed);
        QmlDoorSteps::showOrgTop();
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        // The department is clicked only if the own row is not in view, since the tree may still
        // be open from the row before.
        if (!EkTest::itemShown(main, "treeRow_10001"))
            QmlDoorSteps::clickInMainView({ "treeRow_dept1" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "treeRow_10001"), kWaitMs);
        QVERIFY(EkTest::clickItem(main, EkTest::windowItem(main, "treeRow_10001"), Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("查看名片"));
        QQuickWindow *card = waitForShownWindow(QStringLiteral("cardView"));
        QVERIFY(card && EkTest::activateWindow(card, kWaitMs));
        click(card, "cardSigned");
        QTRY_VERIFY(EkTest::itemShown(card, "signatureEditor"));
        // The flag makes the signature end in 0 or 1, so the second row really changes what the
        // first one saved.
        QVERIFY(EkTest::retypeText(card, "signatureEditor", QStringLiteral("名片上的签名%1").arg(cardClosed), kWaitMs));
        QVERIFY(!m_harness.server().control("hold 87/59 on").isEmpty());
        const QRegularExpression held("command 87/59 held");
        const int before = m_harness.server().countLogLines(held);
        // The signature has no save button here: the Return key sends it, and the held line in the
        // log confirms that it went out.
        QTest::keyClick(card, Qt::Key_Return);
        QVERIFY(m_harness.server().waitForLog(held, before + 1));
        const QPointer<QQuickWindow> shown(card);
        // Closed only after the request is held, so the answer is sure to find the card gone.
        if (cardClosed) {
            card->close();
            QTRY_VERIFY(!shown);
        }
        QSignalSpy tellings(AnswerTeller::getInstance(), &AnswerTeller::told);
        QVERIFY(!m_harness.server().control("hold 87/59 off").isEmpty());
        const QString told = QStringLiteral("更新签名成功！");
        if (cardClosed) {
            QTRY_COMPARE_WITH_TIMEOUT(tellings.count(), 1, kWaitMs);
            QCOMPARE(tellings.at(0).at(0).toString(), told);
            QTRY_VERIFY(EkTest::visibleTexts(main, "mainNotice").contains(told));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(itemText(card, "cardNotice"), told, kWaitMs);
            QVERIFY(!EkTest::visibleTexts(main, "mainNotice").contains(told));
            // Read after the card has shown its notice, when the answer has been handled: an open
            // card tells its result itself and nothing goes through AnswerTeller.
            QCOMPARE(tellings.count(), 0);
        }
    }
};

// The class is declared in a .cpp file, so the meta-object code that Q_OBJECT needs comes from the
// .moc include below; without it the program would not link.
EK_TEST_QML_PROGRAM_MAIN(TestOfficeCompose)

#include "tst_officecompose.moc"
