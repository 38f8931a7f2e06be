/*
 * Drives the note windows with clicks and key presses and checks the outcome on screen, in the
 * server's log and in the list a second client fetches. The tests form one story and depend on
 * their order: the first logs in, a later one opens the notepad, and the following ones work on
 * notes saved before them. Log lines add up over the whole run, so expected counts include those
 * of earlier tests. Panes that normally sit in the work board get a window of their own from
 * hostPane().
 */
#include "cdatabase.h"
#include "testscene.h"
#include "core.h"
#include "datamanager.h"
#include "devserverprocess.h"
#include "ekfunclist.h"
#include "ekqmlprogrammain.h"
#include "funclisttablemodel.h"
#include "functioncontroller.h"
#include "homepagefunclistmodel.h"
#include "logincontroller.h"
#include "notecontroller.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "programsteps.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QDir>
#include <QPointer>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kAccount = QStringLiteral("13800010001@1001"); // 张伟, account 10001
// Upper limit for steps that pass through the server. The waits end as soon as their condition
// holds, so a large value costs time just when something fails.
const int kWaitMs = 30000;

using EkTest::click;
using EkTest::findItem;
using EkTest::itemShown;
using EkTest::itemText;
using EkTest::screenshot;
using EkTest::shownWindow;
using EkTest::windowItem;
using ProgramSteps::qmlLoginWindow;
} // namespace

// The applications and the notepad in the QML interface on a real X server against the stand-in,
// with a second client of the same account (logged in first) reading what the program stored.
class TestNoteViews : public EkTest::CleanStart
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the second client goes before the server it is
    // connected to.
    DevServerProcess m_server;
    PeerProcess m_other { QStringLiteral("zhangwei-2") };
    // Set when the first note is written and read by the test that edits and deletes it.
    QString m_firstCaption;

    // Types text into the item as key presses carrying the characters, as an input method would.
    static void type(QQuickWindow *window, const QString &name, const QString &text)
    {
        // A failed check returns from this helper alone; the test is marked failed with the item's
        // name, but the caller carries on.
        QVERIFY2(EkTest::typeText(window, name, text), qPrintable(name));
    }

    // A window holding one of the work board's note panes, as the work board would.
    QQuickWindow *hostPane(const QString &pane, const QVariantMap &properties = {})
    {
        // The program's own engine is used, so the pane sees the same types and context as in the
        // running program.
        QQmlComponent component(Core::getInstance()->getQmlApplicationEngine());
        // Both %1 are filled by the one arg() call: "EditNoteView" gives a window named
        // hostEditNoteView with an EditNoteView inside. The URL places this text in qml/ekvo,
        // which lets types in that directory be found without an import.
        component.setData(QStringLiteral("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                                         "Window { objectName: \"host%1\"; width: 520; height: 420; visible: true\n"
                                         "    %1 { objectName: \"pane\"; anchors.fill: parent } }")
                              .arg(pane)
                              .toUtf8(),
            QUrl(QStringLiteral("qrc:///qml/ekvo/TestHost.qml")));
        // The window has no parent and belongs to the caller, which deletes it when done. An error
        // in the QML text gives null and a warning with the reason.
        auto *host = qobject_cast<QQuickWindow *>(component.create());
        if (!host) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        QQuickItem *paneItem = windowItem(host, "pane");
        // Properties are set after creation, so the pane first comes up with its defaults.
        // setProperty() does not fail on a misspelt name but adds a dynamic property, so the keys
        // must match the pane's own property names.
        for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
            paneItem->setProperty(it.key().toUtf8().constData(), it.value());
        return host;
    }

    // The notes the second client gets from the service: caption -> last edit type.
    void listElsewhere(QHash<QString, int> &notes)
    {
        // Date 0.0 asks for the notes from the beginning, which also brings deleted ones, marked
        // by their edit type.
        EK_CALL(m_other, "EkNote.getNotes", { 0.0 });
        const QJsonObject listed = OrgSteps::firstObject(m_other.waitForSignal("EkNote.recvNotes"));
        // insert() replaces an earlier value, so when a caption is listed twice the later entry
        // counts.
        for (const QJsonValue &note : listed.value("notelist").toArray())
            notes.insert(note.toObject().value("caption").toString(), note.toObject().value("edittype").toInt());
    }

    // The last edit type of a note the second client gets from the service; -1 when not listed.
    int listedElsewhere(const QString &caption)
    {
        QHash<QString, int> notes;
        listElsewhere(notes);
        // A failed fetch leaves the hash empty and also ends in -1. A deleted note gives 2, so the
        // two cases stay apart.
        return notes.value(caption, -1);
    }

    // The notepad is destroyed when the main view closes (a log-out): guarded pointers turn that
    // into a failed check instead of a crash.
    void saveNewNote(const QString &caption, const QString &content)
    {
        QPointer<QQuickWindow> notepad = shownWindow("noteView");
        QVERIFY(notepad);
        // An empty notepad shows a default page with its own button, and one with notes shows the
        // new-note button. Choosing here lets the helper serve the first note and later ones.
        click(notepad, itemShown(notepad, "defaultPageButton") ? "defaultPageButton" : "newNoteButton");
        QQuickWindow *editor = nullptr;
        // The macro evaluates its expression again and again, so editor is assigned once the
        // window exists. Typing waits until it is exposed.
        QTRY_VERIFY((editor = shownWindow("newNoteView")) != nullptr && editor->isExposed());
        type(editor, "noteTitleField", caption);
        type(editor, "noteContentBox", content);
        // Comparing the fields before saving makes a lost key press fail here and not later as a
        // wrong stored note.
        QTRY_COMPARE(itemText(editor, "noteTitleField"), caption);
        QTRY_COMPARE(itemText(editor, "noteContentBoxArea"), content);
        screenshot(editor, "notes-new-editor.png");
        click(editor, "newNoteSaveButton");
        QTRY_VERIFY(!shownWindow("newNoteView"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        ProgramSteps::startWithOtherDevice(m_server, m_other, "zhangwei", kPassword);
        // Checks inside the helper return from the helper alone, so its failure has to be asked
        // for before going on to the login window.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), 10000);
    }

    void logInBringsTheCatalogueAndOneIconPerName()
    {
        QCOMPARE(ProgramSteps::logInThroughView(kAccount, kPassword, kWaitMs), 0);

        FunctionController *functions = FunctionController::getInstance();
        // The catalogue arrives some time after the log-in, so the first name is waited for. The
        // other names come with the same catalogue and are compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(functions->getFunctionName(4), QString("便签"), kWaitMs);
        QCOMPARE(functions->getFunctionName(5), QString("组织通知"));
        QCOMPARE(functions->getFunctionName(9), QString("日历"));
        const QDir images(DataManager::getInstance()->getImageDir());
        for (const char *name : { "plan", "schedule", "diary", "note", "disk", "notice", "calendar" }) {
            // The stand-in's drawn icon: a 72-pixel tile.
            QTRY_VERIFY_WITH_TIMEOUT(QImage(images.filePath(QString(name) + ".png")).width() == 72, kWaitMs);
            // Exactly one log line per name shows that an icon is fetched once. The $ keeps a name
            // from matching a longer one that starts with it.
            QCOMPARE(
                m_server.countLogLines(QRegularExpression(QString("application icon ekid=10001 name=%1$").arg(name))),
                1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!functions->isRefreshing(), kWaitMs);
        QCOMPARE(functions->getFuncTypeModel().size(), 2);
    }

    void addedEntryArrivesAloneAtTheNextFetch()
    {
        auto *catalogue = qobject_cast<FuncListTableModel *>(CDatabase::getInstance()->getModel("funclist"));
        // The date of the first catalogue must be stored before the entry is added. With a date of
        // 0 the next fetch would bring the whole catalogue instead of the one new entry.
        QTRY_VERIFY(catalogue->getLastDate("1001", "10001") > 0);
        const QJsonObject added = m_server.control("catalogue {\"op\":\"add\",\"id\":20,\"caption\":\"新应用\","
                                                   "\"icon\":\"newapp\",\"url\":\"http://127.0.0.1/new\",\"mode\":1,"
                                                   "\"color\":\"#123456\"}");
        QCOMPARE(added.value("catalogue").toString(), QString("add"));
        // The spy is set up before the request so that the reply cannot be missed.
        QSignalSpy replies(
            EKSDK_NAMESPACE::EkFuncList::getInstance(), &EKSDK_NAMESPACE::EkFuncList::recvEnterpriseFuncList);
        FunctionController::getInstance()->getNewEnterpriseFuncList("1001", "10001");
        QVERIFY(replies.wait(kWaitMs));
        const QVariantList entries = replies.first().first().toMap().value("funclist").toList();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().toMap().value("caption").toString(), QString("新应用"));
        const QString icon = QDir(DataManager::getInstance()->getImageDir()).filePath("newapp.png");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(icon), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!FunctionController::getInstance()->getFuncListByTypeCode(2).isEmpty(), kWaitMs);
    }

    void homePageIsReadBackByTheOtherClient()
    {
        FunctionController *functions = FunctionController::getInstance();
        HomePageFuncListModel *home = functions->homepageFuncListModel();
        // A new account starts with the catalogue's usual entries: all but the calendar (7).
        const QStringList usual { "1", "2", "3", "4", "5", "6", "8" };
        // Ids are sorted because this check is about which entries are there, not their order.
        // They are compared as text, which suits single digits.
        const auto homeIds = [home] {
            QStringList ids = home->getFuncList();
            ids.sort();
            return ids;
        };
        QTRY_COMPARE_WITH_TIMEOUT(homeIds(), usual, kWaitMs);
        QSignalSpy already(functions, &FunctionController::addHomePageFunctionResult);
        // Entry 4 is already on the page, so the call is answered by one signal straight away and
        // adds nothing.
        functions->addHomepageFunction("4");
        QCOMPARE(already.count(), 1);
        functions->addHomepageFunction("20");
        // Seven usual entries and the new one make eight, yet the model has nine rows: one row is
        // not a stored entry. The service is therefore expected to hold eight below.
        QTRY_COMPARE_WITH_TIMEOUT(home->rowCount(), usual.size() + 2, kWaitMs);
        QVERIFY(home->getFuncList().contains("20"));

        EK_CALL(m_other, "EkFuncList.getHomepageFuncList", { QJsonObject { { "type", 0 }, { "datetime", 0.0 } } });
        const QJsonObject stored = OrgSteps::firstObject(m_other.waitForSignal("EkFuncList.recvHomepageFuncList"));
        QCOMPARE(stored.value("result").toInt(), 0);
        const QJsonArray data = stored.value("function").toObject().value("data").toArray();
        QCOMPARE(data.size(), usual.size() + 1);
        // A new entry goes last, and its order number counts from 1 and is sent as text, here "8".
        QCOMPARE(data.last().toObject(),
            (QJsonObject { { "funid", "20" }, { "orderid", QString::number(usual.size() + 1) } }));
    }

    void openFunctionOpensTheNotepad()
    {
        // The name from the catalogue is passed along and should appear as the window's title.
        FunctionController::getInstance()->openFunction(4, FunctionController::getInstance()->getFunctionName(4));
        QQuickWindow *notepad = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((notepad = shownWindow("noteView")) && notepad->isExposed(), kWaitMs);
        QCOMPARE(itemText(notepad, "windowTitle"), QString("便签"));
        // The account has no notes at this point, so the default page is shown in place of a list.
        // A test that saves a note has to come after this one.
        QTRY_VERIFY(itemShown(notepad, "appDefaultPage"));
        QCOMPARE(itemText(notepad, "defaultPageText"), QString("你还没有便签，快去创建吧！"));
        screenshot(notepad, "notes-empty.png");
    }

    void newNoteShowsUploadsAndIsListedElsewhere()
    {
        m_firstCaption = QString("周会纪要");
        // The text contains bold tags. They must come back as the characters typed and not be
        // taken for formatting.
        saveNewNote(m_firstCaption, QString("下周一上午九点开会，<b>带上</b>报告"));
        QPointer<QQuickWindow> notepad = shownWindow("noteView");
        QTRY_COMPARE(itemText(notepad, "noteRowCaption"), m_firstCaption);
        // The log shows that the server accepted the note; the cloud mark then shows that the
        // program has taken in the answer.
        QVERIFY(m_server.waitForLog(QRegularExpression("note ekid=10001 edit=0 msgid=\\d+ result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(notepad, "cloudMark"), kWaitMs);
        QCOMPARE(itemText(notepad, "noteShownContent"), QString("下周一上午九点开会，<b>带上</b>报告"));
        screenshot(notepad, "notes-list.png");
        // 0 means listed as a new note, whereas -1 would mean that the service does not list it.
        QCOMPARE(listedElsewhere(m_firstCaption), 0);
    }

    void editAndDeleteInTheWorkBoardPaneReachTheService()
    {
        const QVariantMap last = NoteController::getInstance()->getLastNote();
        const int msgid = last.value("msgid").toInt();
        // Needs the note uploaded by the test before: without an answer from the server there
        // would be no id for the edit to name.
        QVERIFY(msgid > 0);
        // content and origContent start out equal, so the pane opens with nothing changed. Typing
        // makes them differ and brings up the cancel button, which has to vanish again after
        // saving.
        QQuickWindow *host = hostPane("EditNoteView",
            { { "caption", last.value("caption") }, { "content", last.value("content") },
                { "origContent", last.value("content") }, { "msgid", msgid } });
        QVERIFY(host);
        QTRY_VERIFY(host->isExposed());
        QCOMPARE(itemText(host, "noteTitleField"), m_firstCaption);
        type(host, "noteContentBox", QString("，改到周二"));
        QTRY_VERIFY(itemShown(host, "editNoteCancel"));
        click(host, "editNoteSave");
        // The msgid in the pattern ties the log line to this note; edit=1 is a change and edit=2
        // below a deletion.
        QVERIFY(
            m_server.waitForLog(QRegularExpression(QString("note ekid=10001 edit=1 msgid=%1 result=0").arg(msgid))));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(host, "alertText"), QString("编辑成功"), kWaitMs);
        QVERIFY(!itemShown(host, "editNoteCancel"));
        screenshot(host, "notes-edit-pane.png");

        click(host, "editNoteDelete");
        QVERIFY(
            m_server.waitForLog(QRegularExpression(QString("note ekid=10001 edit=2 msgid=%1 result=0").arg(msgid))));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(host, "alertText"), QString("删除成功"), kWaitMs);
        // The service goes on listing a deleted note, with edit type 2, so that other clients can
        // learn of the deletion.
        QCOMPARE(listedElsewhere(m_firstCaption), 2);
        delete host;
        // The notepad fetched the deletion after the answer: the note is gone there too.
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(shownWindow("noteView"), "appDefaultPage"), kWaitMs);
    }

    void noteWrittenWhileUnansweredIsUploadedLater()
    {
        // Answers to command 122 are held back before the note is saved; switched off any later,
        // the upload might still be answered.
        m_server.control("silence 122 on");
        // Unanswered commands may already be in the log, so the wait below is for one line more
        // than now.
        const int unanswered = m_server.countLogLines(QRegularExpression("command 122 unanswered"));
        const QString caption("离线记下");
        saveNewNote(caption, QString("服务没有回答时写的"));
        QPointer<QQuickWindow> notepad = shownWindow("noteView");
        QTRY_COMPARE(itemText(notepad, "noteRowCaption"), caption);
        // The note is in the list with the local mark although the server has not answered, so
        // saving does not depend on the service.
        QVERIFY(itemShown(notepad, "localMark"));
        QVERIFY(m_server.waitForLog(QRegularExpression("command 122 unanswered"), unanswered + 1));
        screenshot(notepad, "notes-local.png");
        m_server.control("silence 122 off");
        // Nothing is clicked after answers are back on: the upload cycle has to send the note
        // again by itself.
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(notepad, "cloudMark"), kWaitMs);
        // The stand-in logs the upload after answering it.
        const QRegularExpression stored("note ekid=10001 edit=0 msgid=\\d+ result=0");
        // The pattern also fits the upload of the first note, hence 2. The exact count after it
        // shows that sending again did not store the note twice.
        QVERIFY(m_server.waitForLog(stored, 2));
        QCOMPARE(m_server.countLogLines(stored), 2);
        QCOMPARE(listedElsewhere(caption), 0);
    }

    void duplicateCaptionIsRefused()
    {
        QQuickWindow *host = hostPane("CreateNoteView");
        QVERIFY(host);
        QTRY_VERIFY(host->isExposed());
        // This caption was uploaded by the test before and is still on the server, which is what
        // makes the new note a duplicate.
        type(host, "noteTitleField", QString("离线记下"));
        type(host, "noteContentBox", QString("同名的另一条"));
        click(host, "createNoteSave");
        // Result 3 is the answer to a caption already in use, and the pane turns it into the
        // message checked below.
        QVERIFY(m_server.waitForLog(QRegularExpression("note ekid=10001 edit=0 msgid=\\d+ result=3")));
        QTRY_COMPARE_WITH_TIMEOUT(itemText(host, "alertText"), QString("已存在同名便签"), kWaitMs);
        QVERIFY(itemShown(host, "alertText"));
        // The mask must be gone after a refusal too, not just after a success, or the pane would
        // stay covered.
        QVERIFY(!itemShown(host, "maskLayer"));
        screenshot(host, "notes-refusal.png");
        delete host;
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestNoteViews)

#include "tst_noteviews.moc"
