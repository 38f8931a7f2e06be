#include "ekqmlprogrammain.h"
#include "testscene.h"
#include "readmesteps.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

using ReadmeSteps::WangFang;
const int kWaitMs = 30000;

using EkTest::centreOf;
using EkTest::windowItem;
using ProgramSteps::qmlLoginWindow;
using ProgramSteps::qmlMainWindow;

QQuickWindow *chatWindow()
{
    return ProgramSteps::qmlChatWindow(WangFang);
}

// The row of the conversation's record with that text; null while there is none.
QQuickItem *recordRow(const QString &text)
{
    const int id = ProgramSteps::count("select id from msgrecord where ekid = ? and content = ?", { WangFang, text });
    return id > 0 && chatWindow() ? windowItem(chatWindow(), "record_" + QString::number(id)) : nullptr;
}

} // namespace

// The README's first steps in the QML interface, against a stand-in started as scripts/run starts
// it: 张伟 logs in with the account and password the README gives, finds 王芳 (a test peer) by her
// pinyin initials and chats with her. Its screenshots are the README's pictures of the QML
// interface (docs/screenshots.md).
class TestReadmeQml : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_wang = nullptr;

private slots:
    void initTestCase()
    {
        m_wang = ReadmeSteps::startWithWangFang(m_harness);
        QVERIFY2(m_wang, qPrintable(m_harness.errorText()));
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void logsInWithTheReadmesAccount()
    {
        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView(ReadmeSteps::Account, ReadmeSteps::Password, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count("select count(*) from emp where ekid = '10002'") == 1, kWaitMs);
    }

    void chatsWithAColleagueFoundByPinyin()
    {
        QQuickWindow *main = qmlMainWindow();
        QVERIFY(EkTest::typeText(main, "searchField", "wf", kWaitMs));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = windowItem(main, "searchRow0")) != nullptr, kWaitMs);
        QTest::mouseDClick(main, Qt::LeftButton, Qt::NoModifier, centreOf(row));
        QTRY_VERIFY_WITH_TIMEOUT(chatWindow() && chatWindow()->isExposed(), kWaitMs);
        QCOMPARE(windowItem(chatWindow(), "chatTitle")->property("text").toString(), QString("王芳"));
        // The picked contact empties the search and its list.
        QCOMPARE(windowItem(main, "searchField")->property("text").toString(), QString());
        QVERIFY(!windowItem(main, "searchDropDown")->isVisible());
        // The opened window takes what is typed next.
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QTRY_COMPARE(chatWindow()->activeFocusItem(), windowItem(chatWindow(), "chatInput"));

        const QString text = QStringLiteral("王芳，下午三点开会");
        QVERIFY(EkTest::typeText(chatWindow(), "chatInput", text, kWaitMs));
        EkTest::click(chatWindow(), "sendButton");
        const QJsonObject got = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage", {}, kWaitMs));
        QCOMPARE(got.value("msg").toString(), text);

        const QString reply = QStringLiteral("好的，我准时到");
        EK_CALL(*m_wang, "EkMessage.sendMessage", { ReadmeSteps::textToZhangWei(reply) });
        QTRY_VERIFY_WITH_TIMEOUT(recordRow(reply), kWaitMs);
        QVERIFY(recordRow(text));
        EkTest::screenshot(chatWindow(), "readme-qml-chat.png");
        // The conversation tab lists the chat with her newest message.
        EkTest::click(main, "messageTab");
        QTRY_VERIFY(windowItem(main, "messageList")->property("count").toInt() >= 1);
        EkTest::screenshot(main, "readme-qml-main.png");
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestReadmeQml)
#include "tst_readmeqml.moc"
