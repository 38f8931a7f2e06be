#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "orgarchcontroller.h"
#include "programsteps.h"

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

using namespace EntryPointSteps;

QQuickWindow *mainView()
{
    return ProgramSteps::qmlMainWindow();
}

// Clicks the named items of the main view in turn, each once it shows.
void clickInMainView(const QStringList &names)
{
    for (const QString &name : names) {
        QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(mainView(), name), qPrintable(name), kWaitMs);
        EkTest::click(mainView(), name);
        if (QTest::currentTestFailed())
            return;
    }
}

// The stand-in, for the state a door needs.
DevServerProcess *s_server = nullptr;

// The chat window with 王芳, opened by a double click on her in the directory tree when it is not
// shown yet.
QQuickWindow *chatWithWangFang()
{
    const QString chat = QStringLiteral("chatView_10002");
    if (QQuickWindow *open = EkTest::shownWindow(chat))
        return open;
    QQuickWindow *main = mainView();
    if (!EkTest::itemShown(main, "treeRow_10002")) {
        clickInMainView({ "orgTab" });
        for (const char *dept : { "treeRow_dept2", "treeRow_dept4" }) {
            if (!QTest::qWaitFor([&] { return EkTest::itemShown(main, dept) || EkTest::itemShown(main, "treeRow_10002"); }, kWaitMs))
                return nullptr;
            if (!EkTest::itemShown(main, "treeRow_10002"))
                EkTest::click(main, dept);
        }
    }
    if (!QTest::qWaitFor([&] { return EkTest::itemShown(main, "treeRow_10002"); }, kWaitMs)
        || !EkTest::clickItem(main, EkTest::windowItem(main, "treeRow_10002"), Qt::LeftButton, true))
        return nullptr;
    QQuickWindow *open = nullptr;
    QTest::qWaitFor([&] { return (open = EkTest::shownWindow(chat)) && open->isExposed(); }, kWaitMs);
    return open;
}

// Clicks the named item of the chat window with 王芳.
void clickInChat(const char *name)
{
    QQuickWindow *chat = chatWithWangFang();
    QVERIFY2(chat, "no chat window with 王芳");
    QVERIFY(EkTest::activateWindow(chat, kWaitMs));
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(chat, name), name, kWaitMs);
    EkTest::click(chat, name);
}

// A circle of 王芳's, found by its name in the circle tab's search, and its "加入".
void askToJoinFoundCircle()
{
    static const int circle = s_server->control("circle-seed 1001 10002 项目交流群").value("circleid").toInt();
    QVERIFY(circle > 0);
    clickInMainView({ "circleTab" });
    QVERIFY(EkTest::retypeText(mainView(), "circleSearchField", QStringLiteral("项目")));
    clickInMainView({ "circleSearchButton", QStringLiteral("joinCircle_%1").arg(circle) });
}

// Every door of the QML interface, from the logged-in main view.
const Door kDoors[] = {
    { "circle tab: 新建群组", "circleCreateView", [] { clickInMainView({ "circleTab", "createCircleButton" }); } },
    { "tray: 设置", "settingView", [] { QVERIFY(clickTrayEntry(QStringLiteral("设置"))); } },
    { "tray: 关于", "aboutView", [] { QVERIFY(clickTrayEntry(QStringLiteral("关于"))); } },
    { "chat: 表情", "facePicker", [] { clickInChat("faceButton"); } },
    { "chat: 消息记录", "chatHistoryView", [] { clickInChat("historyButton"); } },
    { "chat: 名片", "cardView", [] { clickInChat("peerCardButton"); } },
    { "chat: 截图", "screenShotView", [] { clickInChat("screenshotButton"); } },
    { "chat: 通话", "callView", [] { clickInChat("callButton"); } },
    { "main view: 群发", "groupTransView", [] { clickInMainView({ "groupSendButton" }); } },
    { "main view menu: 设置", "settingView", [] { clickInMainView({ "mainMenuButton", "mainMenuSettings" }); } },
    { "main view menu: 关于", "aboutView", [] { clickInMainView({ "mainMenuButton", "mainMenuAbout" }); } },
    { "circle search: 加入", "circleApplyView", askToJoinFoundCircle },
};

} // namespace

// The QML interface logged in through its log-in view against the stand-in: each row clicks the
// entry a person clicks and expects the window it names to be shown.
class TestQmlEntryPoints : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

private slots:
    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        s_server = &m_harness.server();
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainView() && mainView()->isExposed(), kWaitMs);
    }

    void opens_data()
    {
        QTest::addColumn<int>("door");
        for (int i = 0; i < int(std::size(kDoors)); ++i)
            QTest::newRow(kDoors[i].name) << i;
    }

    void opens()
    {
        QFETCH(int, door);
        const Door &row = kDoors[door];
        QVERIFY2(!shownWindow(row.window), "shown before its door was clicked");
        QVERIFY(EkTest::activateWindow(mainView(), kWaitMs));
        row.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(row.window), kWaitMs);
        QObject *window = shownWindow(row.window);
        QVERIFY(saveScreenshot(window, QStringLiteral("entrypoints-qml-%1.png").arg(door, 2, 10, QLatin1Char('0'))));
        closeWindow(window);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.window), kWaitMs);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestQmlEntryPoints)
#include "tst_qmlentrypoints.moc"
