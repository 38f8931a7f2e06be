/*
 * Plays a first session through the program's own windows: log in, search for a colleague, open
 * the chat and exchange one message in each direction with a peer process. The order of the slots
 * matters: initTestCase starts the harness and the peer, the login slot leaves the main window
 * open, and the chat slot carries on in that window. Replies come from other processes, so the
 * steps wait for a condition with a time limit.
 */
#include "chattoolbar.h"
#include "testscene.h"
#include "chatwidget.h"
#include "contactlistmodel.h"
#include "ekqmlprogrammain.h"
#include "logincombobox.h"
#include "logincontroller.h"
#include "loginwidget.h"
#include "loginwindow.h"
#include "mainuserinfo.h"
#include "mainwindowsteps.h"
#include "readmesteps.h"
#include "recordcontenttext.h"
#include "recordslist.h"
#include "searchcontactlistwidget.h"
#include "searchwidget.h"
#include "textinputedwidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

using ReadmeSteps::WangFang;
// Half a minute for each wait. The waits end as soon as their condition holds, so a generous limit
// costs time just on failure.
const int kWaitMs = 30000;

using namespace MainWindowSteps;

void screenshot(QWidget *widget, const QString &name)
{
    // Lets pending layout and paint events run first, so the picture shows the final state. A
    // failing QVERIFY in here leaves this helper alone; the calling test goes on but is recorded
    // as failed.
    QApplication::processEvents();
    QVERIFY(widget->grab().save(EkTest::screenshotPath("readme-widget-" + name + ".png")));
}

} // namespace

// The README's first steps in the widget interface (the default), against a stand-in started as
// scripts/run starts it: 张伟 logs in with the account and password the README gives, finds 王芳
// (a test peer) by her pinyin initials and chats with her. Its screenshots are the README's
// pictures of the widget interface (docs/screenshots.md).
class TestReadmeWidget : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    // Null until initTestCase has run. The tests use it unchecked, because Qt Test skips them when
    // initTestCase fails.
    PeerProcess *m_wang = nullptr;

    // Null while another page is in front, so the caller tests it before asking for the peer.
    ChatWidget *shownPane() { return qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget()); }

private slots:
    void initTestCase()
    {
        m_wang = ReadmeSteps::startWithWangFang(m_harness);
        QVERIFY2(m_wang, qPrintable(m_harness.errorText()));
    }

    void cleanup()
    {
        // Runs after each test; the logs are written out for a failed one alone.
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void logsInWithTheReadmesAccount()
    {
        auto *login = qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow());
        QVERIFY(login);
        QVERIFY(QTest::qWaitForWindowExposed(login, kWaitMs));
        auto *form = login->findChild<LoginWidget *>();
        QTest::keyClicks(form->findChild<LoginComboBox *>()->lineEdit(), ReadmeSteps::Account);
        QTest::keyClicks(form->findChild<QLineEdit *>("passwordEdit"), ReadmeSteps::Password);
        screenshot(login, "login");
        QVERIFY(EkTest::clickWidget(form->findChild<EkImageButton *>("loginButton")));
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow(), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(
            mainWindow()->leftColumn()->userInfo()->findChild<QLabel *>("userNameLabel")->text(), QString("张伟"), kWaitMs);
        // Waits for this contact to reach the local table, so that the next slot does not search
        // before the contacts are stored.
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count("select count(*) from emp where ekid = '10002'") == 1, kWaitMs);
    }

    void chatsWithAColleagueFoundByPinyin()
    {
        QLineEdit *search = middle()->searchWidget()->lineEdit();
        QTest::keyClicks(search, "wf");
        QAbstractItemModel *results = middle()->searchResults()->model();
        QTRY_VERIFY(results->rowCount() >= 1);
        const QModelIndex first = results->index(0, 0);
        // The click below goes to the first row, so that row must be the colleague.
        QCOMPARE(first.data(ContactListModel::ContactEkidRole).toString(), WangFang);
        // Item views take their mouse events on the viewport, and visualRect is in viewport
        // coordinates as well.
        QTest::mouseClick(middle()->searchResults()->viewport(), Qt::LeftButton, Qt::NoModifier,
            middle()->searchResults()->visualRect(first).center());
        QTRY_VERIFY_WITH_TIMEOUT(shownPane() && shownPane()->peer() == WangFang, kWaitMs);

        TextInputedWidget *input = shownPane()->toolBar()->inputBox();
        input->setFocus();
        typeText(input, QStringLiteral("王芳，下午三点开会"));
        QTest::keyClick(input, Qt::Key_Return);
        // Read from the peer's side, which shows that the message was delivered and not merely
        // drawn in the own window.
        const QJsonObject got = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage", {}, kWaitMs));
        QCOMPARE(got.value("msg").toString(), QString("王芳，下午三点开会"));

        const QJsonObject answer = ReadmeSteps::textToZhangWei(QStringLiteral("好的，我准时到"));
        EK_CALL(*m_wang, "EkMessage.sendMessage", { answer });
        const QString reply = answer.value("uuid").toString();
        RecordsList *records = shownPane()->recordsList();
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentText>(records, reply), kWaitMs);
        // Passing the id through QUuid gives it the standard form with braces, however the message
        // wrote it.
        QVERIFY(ProgramSteps::bubbleOf<RecordContentText>(records, QUuid(got.value("uuid").toString()).toString()));
        // Keeps a selection from showing up in the screenshot.
        records->clearSelection();
        screenshot(mainWindow(), "main");
    }
};

EK_TEST_PROGRAM_MAIN(TestReadmeWidget)
#include "tst_readmewidget.moc"
