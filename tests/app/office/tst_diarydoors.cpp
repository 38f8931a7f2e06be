/*
 * Drives the diary windows of the QML program by item name and checks the results in the window
 * texts, in the local diary table, in the server's log and in what the peer receives. One harness
 * and one logged-in session serve all the tests, and a diary window left open by one test is taken
 * up again by the next. Diaries written along the way stay in the local table, so the tests find
 * their own by its text, its number or its dailylogid. Helpers that use QVERIFY return only from
 * themselves, so a caller that must stop with them asks QTest::currentTestFailed() afterwards.
 */
#include "datamanager.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "filedialogsteps.h"
#include "harness.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "settingscontroller.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The server seeds its accounts with this password, so the peer and the program both log in with
// it.
const QString kPassword = QStringLiteral("s3cret-seed");
// Serves twice: with "@1001" appended it is the program's login name, and the peer names the
// diary's owner by it when commenting.
const QString kOwnPhone = QStringLiteral("13800010001");
// The limit of a single wait, not of a whole test: a test that waits several times may take a
// multiple of it.
const int kWaitMs = 30000;

using EkTest::click;
using EkTest::itemShown;
using EkTest::itemText;
using EkTest::screenshot;
using QmlDoorSteps::openFrom;
using QmlDoorSteps::waitForShownWindow;

// The visible items of the window whose name begins so.
QStringList shownNamed(QQuickWindow *window, const QString &prefix)
{
    // Walks the item tree breadth first: an item is taken from the front and its children join the
    // end. Text is put beside the name so that a failed comparison prints what was showing, such
    // as "diaryTransfer_0: ...".
    QStringList names;
    QList<QQuickItem *> pending { window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName().startsWith(prefix) && item->isVisible())
            names << item->objectName() + ": " + item->property("text").toString();
        pending += item->childItems();
    }
    return names;
}

} // namespace

// The doors of a saved diary in the QML interface, against the stand-in, 张伟 in the program and
// 王芳 as a test peer: 应用 → 工作日志 writes a diary (its attachment chooser starting in the folder
// of the last upload), shares it into a chosen circle, changes and deletes it from its detail,
// and tells what the service answers, its refusals included.
class TestDiaryDoors : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;
    // Holds the files offered to the file dialogs; the folder goes when the test object does.
    QTemporaryDir m_files;
    // Kept as text because it is appended to item names ("selectCircle_" and the number) and
    // compared with the circleid the peer receives.
    QString m_circleId;

    PeerProcess &wang() { return m_harness.peer(0); }

    // Returns the diary window active, or null when it neither opens nor becomes active in time.
    // An open one is reused before the tile is clicked, so the same window may come back with the
    // diary of an earlier test in its detail.
    static QQuickWindow *openDiaries()
    {
        if (QQuickWindow *open = EkTest::shownWindow(QStringLiteral("diaryView")))
            return EkTest::activateWindow(open, kWaitMs) ? open : nullptr;
        QmlDoorSteps::clickAppTile(QStringLiteral("工作日志"));
        QQuickWindow *diaries = waitForShownWindow(QStringLiteral("diaryView"));
        return diaries && EkTest::activateWindow(diaries, kWaitMs) ? diaries : nullptr;
    }

    // Gives the full path, or an empty string when the file could not be opened or written. The
    // content is irrelevant to the tests; only the name is looked for.
    QString makeFile(const QString &name)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("diary attachment\n") < 0)
            return QString();
        return file.fileName();
    }

    // The composer's text typed and saved; the diary's number once the service has taken it (0
    // when it has not).
    int save(QQuickWindow *writer, const QString &content)
    {
        if (!EkTest::activateWindow(writer, kWaitMs) || !EkTest::typeText(writer, "diaryContentInput", content, kWaitMs))
            return 0;
        // The composer destroys itself, which turns this pointer null; from then on the caller's
        // writer pointer must not be used.
        const QPointer<QQuickWindow> closing(writer);
        if (!EkTest::clickNamed(writer, "diarySave") || !QTest::qWaitFor([&] { return !closing; }, kWaitMs))
            return 0;
        // The row is found by its text alone, so each test needs a text of its own: a repeated one
        // would match the earlier row at once. A null unupload counts as 0, that is, as confirmed.
        const QString confirmed = "select diaryid from diary where content = ? and datasrc = 3 and coalesce(unupload, 0) = 0";
        // The outcome of the wait is ignored on purpose: the row is read again below, and after a
        // timeout it yields 0, the failure value.
        QTest::qWaitFor([&] { return ProgramSteps::row(confirmed, { content }).value("diaryid").toInt() > 0; }, kWaitMs);
        return ProgramSteps::row(confirmed, { content }).value("diaryid").toInt();
    }

    // Writes a diary of that text from the diary window; its number once confirmed.
    int writeDiary(QQuickWindow *diaries, const QString &content)
    {
        QQuickWindow *writer = openFrom(diaries, "newDiaryButton", "newDiaryView");
        return writer ? save(writer, content) : 0;
    }

    // 王芳 comments on the user's diary, which the service then counts as read.
    void wangComments(int diaryid)
    {
        // An empty string from the call means it went through. The signal with result 0 is then
        // awaited too, so that a change made after this helper meets a diary the service already
        // counts as commented on.
        const QString failure = OrgSteps::callFails(wang(), "EkDiary.referDiary",
            { QJsonObject { { "orgid", 1001 }, { "phone", kOwnPhone }, { "diaryid", diaryid },
                { "refer", QStringLiteral("看过了") }, { "extra", "" } } });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(wang().waitForSignal("EkDiary.referResult", OrgSteps::with({ { "diaryid", diaryid }, { "result", 0 } })));
    }

    // 编辑 in the detail, the text changed in the editor and saved.
    static void editShown(QQuickWindow *diaries, const QString &was, const QString &content)
    {
        QQuickWindow *editor = openFrom(diaries, "diaryEdit", "newDiaryView");
        QVERIFY(editor);
        // New diaries and edits share the window name "newDiaryView"; the title tells that this
        // one was opened for a change.
        QCOMPARE(itemText(editor, "windowTitle"), QString("编辑日志"));
        // Shows that the editor was filled from the diary in the detail before its text is
        // replaced.
        QCOMPARE(itemText(editor, "diaryContentInput"), was);
        QVERIFY(EkTest::retypeText(editor, "diaryContentInput", content, kWaitMs));
        screenshot(editor, "diarydoors-editor.png");
        // The editor goes even when the service refuses the change, as refusedChangeIsTold relies
        // on. Its closing therefore proves nothing about the answer, which callers check in the
        // log and the alert.
        const QPointer<QQuickWindow> closing(editor);
        click(editor, "diarySave");
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kWaitMs);
    }

    // 删除 in the detail, then "确定" in its question.
    static void deleteShown(QQuickWindow *diaries)
    {
        QVERIFY(EkTest::activateWindow(diaries, kWaitMs));
        click(diaries, "diaryDelete");
        QTRY_VERIFY(itemShown(diaries, "diaryDeleteQuestion"));
        screenshot(diaries, "diarydoors-delete-question.png");
        click(diaries, "messageDialogAccept");
        // Only the question is gone at this point; the service's answer is still to come and is
        // left to the caller.
        QTRY_VERIFY(!itemShown(diaries, "diaryDeleteQuestion"));
    }

    // The dailylogid of the diary in the detail, or an empty string when the detail is missing or
    // hidden. Tests use it to tell whether the same diary is still shown after a change.
    static QString shownDailyLogId(QQuickWindow *diaries)
    {
        QQuickItem *detail = EkTest::windowItem(diaries, "diaryDetail");
        return detail && detail->isVisible() ? detail->property("dailylogid").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(ProgramSteps::waitForGlobalInit());
        // One peer is started, the one wang() returns.
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        m_circleId = QString::number(m_harness.server().control("circle-seed 10001 10002 周报群").value("circleid").toInt());
        // A reply without a circleid converts to 0, so "0" means the circle was not made.
        QVERIFY(m_circleId != "0");
        QCOMPARE(OrgSteps::logIn(wang(), "wangfang", kPassword).value("result").toInt(-1), 0);
        // Must come before the login below, which is to reach this harness's server.
        ProgramSteps::useServer(m_harness.server());
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView(kOwnPhone + "@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), kWaitMs);
        // One delivery is expected, to the program's own session. The file port it should then
        // hold is awaited next, since a later test uploads an attachment.
        QCOMPARE(m_harness.server().control("server-info 10001").value("sent").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort),
            m_harness.server().port("file"), kWaitMs);
    }

    void cleanup()
    {
        // Runs after every test function and data row, so the logs are dumped right after the one
        // that failed.
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
        // A window left by a failed test goes (the composer destroys itself on its close).
        for (const char *name : { "diaryCircleFarm", "newDiaryView" }) {
            // The picker comes first in the list because it is opened from the composer. The
            // guarded pointer lets the check below accept either ending, a destroyed window or a
            // hidden one.
            if (const QPointer<QQuickWindow> open = EkTest::shownWindow(name)) {
                open->close();
                QTRY_VERIFY(!open || !open->isVisible());
            }
        }
    }

    // With a folder remembered from the last file sent ("file:///" and its path), 添加附件 opens
    // there, and at its next opening in the folder remembered then.
    void attachmentChooserStartsInTheLastUploadFolder()
    {
        QVERIFY(!makeFile("上次发送.txt").isEmpty());
        SettingsController::getInstance()->setValue("file:///" + m_files.path(), "uploadpath", "filetranspath");
        QQuickWindow *writer = openFrom(openDiaries(), "newDiaryButton", "newDiaryView");
        QVERIFY(writer);
        QVERIFY(EkTest::activateWindow(writer, kWaitMs));
        click(writer, "diaryAddAttachment");
        QString opened;
        QStringList listed;
        QVERIFY(EkTest::inspectFileDialog(m_files.path(), { "上次发送.txt" }, kWaitMs, &opened, &listed));
        QCOMPARE(opened, m_files.path());
        QCOMPARE(listed, QStringList { "上次发送.txt" });
        // A file sent from elsewhere meanwhile: the next opening starts there.
        QTemporaryDir elsewhere;
        SettingsController::getInstance()->setValue(
            QUrl::fromLocalFile(elsewhere.path()).toString(), "uploadpath", "filetranspath");
        // The same composer is used again: the folder must be read at each opening, not once when
        // the window is made.
        click(writer, "diaryAddAttachment");
        QVERIFY(EkTest::inspectFileDialog(elsewhere.path(), {}, kWaitMs, &opened, &listed));
        QCOMPARE(opened, elsewhere.path());
        // Nothing is saved here; cancelling keeps the composer from being taken for the next
        // test's, which goes by the same window name.
        click(writer, "diaryCancel");
    }

    // A saved diary's detail lists its attachment, not the composer's upload of it.
    void savedDiaryShowsNoUploadLine()
    {
        const QString name = QStringLiteral("attach.txt");
        QVERIFY(!makeFile(name).isEmpty());
        QQuickWindow *diaries = openDiaries();
        QQuickWindow *writer = openFrom(diaries, "newDiaryButton", "newDiaryView");
        QVERIFY(writer);
        click(writer, "diaryAddAttachment");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { name }, kWaitMs));
        // The upload's state is shown in its "speed" property. Saving waits for the success text
        // so that the diary goes out with a finished attachment.
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::windowItem(writer, "diaryUpload_0")->property("speed").toString(),
            QString("上传成功"), kWaitMs);
        QVERIFY(save(writer, QStringLiteral("带附件的日志")) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "diaryContent"), QString("带附件的日志"), kWaitMs);
        QTRY_VERIFY(itemShown(diaries, "diaryAttachment_0"));
        // Only the start is compared: the name, wrapped by isolated(), and two spaces. What
        // follows it is left open.
        QVERIFY(itemText(diaries, "diaryAttachmentName").startsWith(EkTest::isolated(name) + "  "));
        // Compared with an empty list rather than tested for emptiness, so a failure names the
        // lines that were still visible.
        QCOMPARE(shownNamed(diaries, "diaryTransfer_"), QStringList());
        screenshot(diaries, "diarydoors-attachment.png");
    }

    // 编辑 changes the diary, 删除 deletes it; each answer of the service is told in the window.
    void ownDiaryIsEditedAndDeleted()
    {
        QQuickWindow *diaries = openDiaries();
        QVERIFY(diaries);
        const int diaryid = writeDiary(diaries, QStringLiteral("第一版的日志"));
        QVERIFY(diaryid > 0);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "alertText"), QString("新建日志成功"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "diaryContent"), QString("第一版的日志"), kWaitMs);
        // Remembered because it must survive the edit: the text changes, while the dailylogid is
        // expected to stay.
        const QString dailylogid = shownDailyLogId(diaries);
        QVERIFY(!dailylogid.isEmpty());
        QVERIFY(itemShown(diaries, "diaryEdit") && itemShown(diaries, "diaryDelete"));

        editShown(diaries, QStringLiteral("第一版的日志"), QStringLiteral("第二版的日志"));
        // A failed check inside editShown has returned only from that helper; without this the
        // test would go on against a wrong window state.
        if (QTest::currentTestFailed())
            return;
        // In the server's log edit=1 is a change and edit=2 a deletion; result=0 is acceptance.
        QVERIFY(m_harness.server().waitForLog(
            QRegularExpression(QString("diary ekid=10001 edit=1 diaryid=%1 result=0").arg(diaryid))));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "alertText"), QString("保存成功"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "diaryContent"), QString("第二版的日志"), kWaitMs);
        QCOMPARE(shownDailyLogId(diaries), dailylogid);
        // Exactly one confirmed row with the new text shows that the edit was stored under the
        // same dailylogid, not beside it as a second diary.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from diary where dailylogid = ? and datasrc = 3 "
                                                      "and coalesce(unupload, 0) = 0 and content = ?",
                                      { dailylogid, QStringLiteral("第二版的日志") }),
            1, kWaitMs);
        screenshot(diaries, "diarydoors-edited.png");

        deleteShown(diaries);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_harness.server().waitForLog(
            QRegularExpression(QString("diary ekid=10001 edit=2 diaryid=%1 result=0").arg(diaryid))));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "alertText"), QString("删除成功"), kWaitMs);
        // Unlike the count after the edit, this one has no datasrc condition: no row of the diary
        // may be left from any source.
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from diary where dailylogid = ?", { dailylogid }), 0, kWaitMs);
        // The detail may move on to another diary or be empty; either is fine as long as the
        // deleted one is not shown.
        QTRY_VERIFY(shownDailyLogId(diaries) != dailylogid);
        QVERIFY(!EkTest::visibleTexts(diaries, "diaryContent").contains(QStringLiteral("第二版的日志")));
        screenshot(diaries, "diarydoors-deleted.png");
    }

    // 工作日志 closed while a diary is written or changed in its window: the composer waits for the
    // service's answer (held meanwhile), says it, and then goes.
    void changeSavedAfterTheDiariesClosedIsTold_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("told");
        QTest::newRow("new") << false << "新建日志成功";
        QTest::newRow("edit") << true << "保存成功";
    }

    void changeSavedAfterTheDiariesClosedIsTold()
    {
        QFETCH(bool, editing);
        QFETCH(QString, told);
        QQuickWindow *diaries = openDiaries();
        QVERIFY(diaries);
        QQuickWindow *writer = nullptr;
        if (editing) {
            QVERIFY(writeDiary(diaries, QStringLiteral("关窗以前写的日志")) > 0);
            // The edit button acts on the diary in the detail, so the new one must be showing
            // before it is clicked.
            QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "diaryContent"), QString("关窗以前写的日志"), kWaitMs);
            writer = openFrom(diaries, "diaryEdit", "newDiaryView");
        } else {
            writer = openFrom(diaries, "newDiaryButton", "newDiaryView");
        }
        QVERIFY(writer);
        const QPointer<QQuickWindow> closedDiaries(diaries);
        QVERIFY(EkTest::activateWindow(diaries, kWaitMs));
        click(diaries, "btnClose");
        // Waits until the diary window is destroyed, not just hidden, so that the composer is
        // truly alone when it saves.
        QTRY_VERIFY(!closedDiaries);

        // Both data rows may use the same text, since this test never looks a diary up by its
        // content.
        QVERIFY(EkTest::retypeText(writer, "diaryContentInput", QStringLiteral("关窗以后保存的日志"), kWaitMs));
        // Attached before the save because the alert is short-lived: the composer destroys itself
        // after it, while the spy keeps the recorded texts.
        QSignalSpy shown(EkTest::windowItem(writer, "alertText"), SIGNAL(textChanged(QString)));
        const QRegularExpression held("command 123 held");
        // Counted before holding starts, since the log may have such lines from the previous data
        // row; only a higher count proves that this save was held.
        const int heldBefore = m_harness.server().countLogLines(held);
        m_harness.server().control("hold 123 on");
        // Lets the answers go when a check below returns early; otherwise command 123 would stay
        // held for the tests that follow. On the normal path the hold is already off and this
        // merely repeats it.
        auto release = qScopeGuard([this] { m_harness.server().control("hold 123 off"); });
        const QPointer<QQuickWindow> composer(writer);
        click(writer, "diarySave");
        QVERIFY(EkTest::waitUntil([&] { return m_harness.server().countLogLines(held) > heldBefore; }, kWaitMs));
        // With the answer held, the composer must still exist and be masked.
        QVERIFY(composer && itemShown(writer, "maskLayer"));
        screenshot(writer, QStringLiteral("diarydoors-saved-alone-%1.png").arg(QTest::currentDataTag()));
        // At least one held request must be answered by the release, which is what lets the
        // composer finish.
        QVERIFY(m_harness.server().control("hold 123 off").value("answered").toInt() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!composer, kWaitMs);
        QStringList texts;
        for (const QList<QVariant> &text : qAsConst(shown))
            texts << text.value(0).toString();
        // The whole list is compared: one alert and no other. A second text, or a change to an
        // empty one, would fail it.
        QCOMPARE(texts, QStringList { told });
    }

    // A diary a colleague has commented on may no longer be changed or deleted: the service's
    // refusal is told, and the diary stays as the service keeps it.
    void refusedChangeIsTold_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QString>("told");
        QTest::newRow("edit") << false << "日志已被查阅，不允许修改";
        QTest::newRow("delete") << true << "日志已被查阅，不允许删除";
    }

    void refusedChangeIsTold()
    {
        QFETCH(bool, deleting);
        QFETCH(QString, told);
        QQuickWindow *diaries = openDiaries();
        QVERIFY(diaries);
        // Each data row gets its own ending because writeDiary finds the number by text; with
        // equal texts the second row could pick up the first one's diary.
        const QString content = QStringLiteral("王芳看过的日志") + (deleting ? "（删）" : "（改）");
        const int diaryid = writeDiary(diaries, content);
        QVERIFY(diaryid > 0);
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "diaryContent"), content, kWaitMs);
        wangComments(diaryid);

        if (deleting)
            deleteShown(diaries);
        else
            editShown(diaries, content, QStringLiteral("看过以后改的"));
        // Also catches a failure inside wangComments, which returned only from that helper.
        if (QTest::currentTestFailed())
            return;
        // For a deletion the line awaited holds "edit=2" and for a change "edit=1"; result=3 is
        // the refusal in both cases.
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(
            QString("diary ekid=10001 edit=%1 diaryid=%2 result=3").arg(deleting ? 2 : 1).arg(diaryid))));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "alertText"), told, kWaitMs);
        screenshot(diaries, QString("diarydoors-refused-%1.png").arg(deleting ? "delete" : "edit"));
        // Waits instead of checking once, as the original text may return to the detail only after
        // the refusal has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(itemText(diaries, "diaryContent"), content, kWaitMs);
        // Looked up by the service's number: the row must be there, confirmed and with its first
        // text, so neither the refused edit nor the refused deletion remains locally.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from diary where diaryid = ? and datasrc = 3 and "
                                                      "coalesce(unupload, 0) = 0 and content = ?",
                                      { diaryid, content }),
            1, kWaitMs);
    }

    // 群组 "添加" lists the user's circles; the diary saved goes into the circle ticked, as a text.
    void diaryIsSharedIntoTheChosenCircle()
    {
        QQuickWindow *diaries = openDiaries();
        QQuickWindow *writer = openFrom(diaries, "newDiaryButton", "newDiaryView");
        QVERIFY(writer);
        // The baseline for the chip checks below: a new diary starts with no circle chosen.
        QVERIFY(!itemShown(writer, "diaryCirclesChip0"));
        QQuickWindow *farm = openFrom(writer, "diaryAddCircle", "diaryCircleFarm");
        QVERIFY(farm);
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(farm, "selectCircle_" + m_circleId), kWaitMs);
        screenshot(farm, "diarydoors-circle-picker.png");
        click(farm, "selectCircle_" + m_circleId);
        click(farm, "selectCircleFinish");
        QTRY_VERIFY(!EkTest::shownWindow("diaryCircleFarm"));
        QTRY_VERIFY(itemShown(writer, "diaryCirclesChip0"));
        // Chips are numbered from 0, so the first present and the second absent means exactly one
        // circle was taken over.
        QVERIFY(!itemShown(writer, "diaryCirclesChip1"));
        QVERIFY(EkTest::typeText(writer, "diaryCaption", QStringLiteral("周五总结"), kWaitMs));
        screenshot(writer, "diarydoors-circle-chosen.png");
        QVERIFY(save(writer, QStringLiteral("本周完成了三项评审")) > 0);

        // The filter passes only messages of the seeded circle, comparing ids as text whether the
        // peer reports a number or a string.
        const auto got = wang().waitForSignal("EkCircle.sigRecvCircleMsg", [this](const QJsonArray &args) {
            return args.at(0).toObject().value("circleid").toVariant().toString() == m_circleId;
        });
        QVERIFY(got);
        // The message is the mark 【日报】, the caption, a line break and the content, so caption 周五总结
        // gives "【日报】周五总结" as its first line.
        QCOMPARE(OrgSteps::firstObject(got).value("msg").toString(), QString("【日报】周五总结\n本周完成了三项评审"));
        // The sender's side: the saved diary's detail names the circle among its addressees.
        QTRY_VERIFY_WITH_TIMEOUT(itemText(diaries, "diaryAddressees").contains(QStringLiteral("周报群")), kWaitMs);
        screenshot(diaries, "diarydoors-circle-shared.png");
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestDiaryDoors)

#include "tst_diarydoors.moc"
