#include "circlecontroller.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "interfacesteps.h"
#include "onlinestatcontroller.h"
#include "orgsteps.h"
#include "programsteps.h"
#ifdef JOIN_REQUESTS_QML
#include "qmldoorsteps.h"
#else
#include "mainwindowsteps.h"
#endif

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <algorithm>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;
const QString kAsker = QStringLiteral("10004");
#ifdef JOIN_REQUESTS_QML
const QString kShots = QStringLiteral("joinrequests-qml-");
#else
const QString kShots = QStringLiteral("joinrequests-widget-");
#endif

QQuickWindow *requestsWindow()
{
    return EkTest::shownWindow(QStringLiteral("circleAuthView"));
}

// The newest waiting requests of the asker, newest first.
QList<int> waitingRequests()
{
    QList<int> ids;
    for (int id = ProgramSteps::count("select max(id) from authmsg"); id > 0; --id) {
        if (ProgramSteps::count(
                "select count(*) from authmsg where id = ? and ekid = ? and authstate = 0", { id, kAsker })
            == 1)
            ids << id;
    }
    return ids;
}

int stateOf(int request)
{
    return ProgramSteps::count("select authstate from authmsg where id = ?", { request });
}

// Whether the condition holds within the wait. A step that fails costs the wait once: a QTRY_
// macro that runs out waits twice as long again to tell how late the condition came, and three of
// those outlast the test's time limit.
bool soon(const std::function<bool()> &done)
{
    return EkTest::waitUntil(done, kWaitMs);
}

bool countSoon(const QString &sql, const QVariantList &values, int expected)
{
    return soon([&] { return ProgramSteps::count(sql, values) == expected; });
}

} // namespace

// "验证信息", the join requests to the user's circle, opened from the logged-in main window of one
// interface (built once for each): an answer is given only while on line, so that none is kept as
// given that never reached the service; an answer the service refuses is told and its request
// waits again.
class TestJoinRequestAnswers : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_asker = nullptr;
    // 张伟 on another device.
    PeerProcess *m_elsewhere = nullptr;
    QString m_circleId;
    // A circle of the asker's, which the user finds by the circle tab's search.
    QString m_askersCircleId;

    // The asker asks to join the user's circle; the program's new waiting request, 0 when none
    // came in time.
    int askToJoin(const QString &text) { return askToJoin(text, m_circleId); }
    int askToJoin(const QString &text, const QString &circle)
    {
        const QList<int> before = waitingRequests();
        const QString failure = OrgSteps::callFails(*m_asker, QStringLiteral("EkCircle.applyCircle"),
            { QJsonObject { { "circleid", circle.toInt() }, { "authinfo", text } } });
        if (!failure.isEmpty())
            return 0;
        QList<int> now;
        if (!soon([&] { return (now = waitingRequests()).size() > before.size(); }))
            return 0;
        return now.first();
    }

    // The own presence chosen in the tray's menu, in either interface.
    static bool choosePresence(const QString &entry) { return InterfaceSteps::choosePresence(entry, kWaitMs); }

    // "验证信息" opened as a person opens it: the 消息 tab's "验证消息".
    static void openRequests()
    {
#ifdef JOIN_REQUESTS_QML
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        EkTest::click(main, QStringLiteral("messageTab"));
        QQuickItem *row = nullptr;
        QVERIFY2(
            soon([&] { return (row = QmlDoorSteps::conversationRow(QStringLiteral("circleRequests"))) != nullptr; }),
            qPrintable(QStringLiteral("no 验证消息 row among: ") + QmlDoorSteps::conversationRowsShown(main)));
        QVERIFY(EkTest::clickItem(main, row, Qt::LeftButton, true));
#else
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        MainWindowSteps::clickTab(1);
        QWidget *button = nullptr;
        QVERIFY2(soon([&] {
            button = MainWindowSteps::mainWindow()->findChild<QWidget *>(QStringLiteral("authalertButton"));
            return button && button->isVisible();
        }),
            "no 验证消息 button shown");
        QTest::mouseClick(button, Qt::LeftButton);
#endif
        QVERIFY2(soon([] { return requestsWindow() && requestsWindow()->isExposed(); }), "验证信息 not shown");
        QVERIFY(EkTest::activateWindow(requestsWindow(), kWaitMs));
    }

    static QString notice()
    {
        return EkTest::itemText(requestsWindow(), QStringLiteral("authNotice"));
    }
    static bool noticeSoon(const QString &text)
    {
        return soon([&text] { return notice() == text; });
    }
    // The request window's item of that name shown within the wait.
    static bool shownSoon(const QString &name)
    {
        return soon([&name] { return EkTest::itemShown(requestsWindow(), name); });
    }

    // The stand-in's log lines of join answers from the user since that line.
    QStringList answersSince(int line)
    {
        QStringList found;
        const QStringList lines = m_harness.server().logLines();
        for (int at = line; at < lines.size(); ++at) {
            if (lines.at(at).contains(QLatin1String("circle join answer"))
                || lines.at(at).contains(QLatin1String("circle join request from a client not logged in")))
                found << lines.at(at);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        m_asker = m_harness.addPeer(Harness::realTimings());
        QVERIFY2(m_asker, qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(*m_asker, "liuyang", kPassword).value("result").toInt(-1), 0);
        m_elsewhere = m_harness.addPeer(Harness::realTimings());
        QVERIFY2(m_elsewhere, qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(*m_elsewhere, "zhangwei", kPassword).value("result").toInt(-1), 0);
        m_circleId
            = QString::number(m_harness.server().control("circle-seed 10001 - 张伟的群").value("circleid").toInt());
        QVERIFY(m_circleId != "0");
        m_askersCircleId
            = QString::number(m_harness.server().control("circle-seed 10004 - 刘洋的群").value("circleid").toInt());
        QVERIFY(m_askersCircleId != "0");
        ProgramSteps::useServer(m_harness.server());
        QVERIFY(InterfaceSteps::logInAsZhangWei(kPassword, kWaitMs));
        // Requests reach the administrator once the program knows he is one.
        QVERIFY(countSoon("select count(*) from circleuser where circleid = ? and userekid = '10001' and usertype = 1",
            { m_circleId }, 1));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
        QVERIFY(InterfaceSteps::closeWindowsAndGoOnLine({ QStringLiteral("circleAuthView") }, kWaitMs));
    }

    // Off line, "同意" and "拒绝" are refused in the window: the request waits and nothing goes out.
    // Back on line the same row answers it, and the asker hears it.
    void offLineAnswerIsRefused_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("reply");
        QTest::newRow("同意") << QStringLiteral("authAgree_") << 0;
        QTest::newRow("拒绝") << QStringLiteral("authRefuse_") << 1;
    }

    void offLineAnswerIsRefused()
    {
        QFETCH(QString, button);
        QFETCH(int, reply);
        const int request = askToJoin(QStringLiteral("我是刘洋，%1").arg(QTest::currentDataTag()));
        QVERIFY(request > 0);
        QVERIFY(choosePresence(QStringLiteral("离线")));
        openRequests();
        if (QTest::currentTestFailed())
            return;
        const QString name = button + QString::number(request);
        QVERIFY2(shownSoon(name), qPrintable(name));
        const int mark = m_harness.server().logLines().size();
        QVERIFY(EkTest::clickNamed(requestsWindow(), name));
        QVERIFY2(noticeSoon(QStringLiteral("您已处于离线状态，请上线后再次尝试")), qPrintable(notice()));
        EkTest::screenshot(requestsWindow(), kShots + QStringLiteral("offline-%1.png").arg(reply));
        QCOMPARE(stateOf(request), 0);
        QVERIFY(EkTest::itemShown(requestsWindow(), name));

        QVERIFY(choosePresence(QStringLiteral("在线")));
        QVERIFY(EkTest::activateWindow(requestsWindow(), kWaitMs));
        QVERIFY(EkTest::clickNamed(requestsWindow(), name));
        QVERIFY2(noticeSoon(QStringLiteral("处理成功")), qPrintable(notice()));
        QCOMPARE(stateOf(request), reply + 1);
        QVERIFY(m_asker->waitForSignal(QStringLiteral("EkCircle.applyReply"), OrgSteps::with({ { "reply", reply } })));
        // The one answer that went out is the one given on line.
        const QStringList answers = answersSince(mark);
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers.first().contains(QStringLiteral("asker=%1 reply=%2 result=0").arg(kAsker).arg(reply)),
            qPrintable(answers.first()));
        const QString state = QStringLiteral("authState_%1").arg(request);
        QVERIFY2(shownSoon(state), qPrintable(state));
        QCOMPARE(EkTest::itemText(requestsWindow(), state), reply == 0 ? QString("已同意") : QString("已拒绝"));
        EkTest::screenshot(requestsWindow(), kShots + QStringLiteral("answered-%1.png").arg(reply));
        if (reply == 0) {
            // A member now: he leaves again, so that the next case may ask anew.
            EK_CALL(*m_asker, "EkCircle.quitCircle", { QJsonObject { { "circleid", m_circleId } } });
            QVERIFY(countSoon(
                "select count(*) from circleuser where circleid = ? and userekid = ?", { m_circleId, kAsker }, 0));
        }
    }

    // The asker asks twice: the service keeps one request, so the second answer is refused. The
    // window says so and its request waits again.
    void refusedAnswerIsTold()
    {
        const int first = askToJoin(QStringLiteral("第一次申请"));
        QVERIFY(first > 0);
        const int second = askToJoin(QStringLiteral("第二次申请"));
        QVERIFY(second > first);
        openRequests();
        if (QTest::currentTestFailed())
            return;
        const QString refuseSecond = QStringLiteral("authRefuse_%1").arg(second);
        QVERIFY2(shownSoon(refuseSecond), qPrintable(refuseSecond));
        QVERIFY(EkTest::clickNamed(requestsWindow(), refuseSecond));
        QVERIFY2(noticeSoon(QStringLiteral("处理成功")), qPrintable(notice()));
        QCOMPARE(stateOf(second), 2);

        const int mark = m_harness.server().logLines().size();
        const QString agreeFirst = QStringLiteral("authAgree_%1").arg(first);
        QVERIFY2(shownSoon(agreeFirst), qPrintable(agreeFirst));
        QVERIFY(EkTest::clickNamed(requestsWindow(), agreeFirst));
        QVERIFY2(noticeSoon(QStringLiteral("处理失败")), qPrintable(notice()));
        EkTest::screenshot(requestsWindow(), kShots + QStringLiteral("refused.png"));
        QVERIFY(m_harness.server().waitForLog(
            QRegularExpression(QStringLiteral("circle join answer ekid=10001 circle=%1 asker=%2 reply=0 result=[1-9]")
                                   .arg(m_circleId, kAsker)),
            1, kWaitMs));
        QCOMPARE(answersSince(mark).size(), 1);
        // The refused answer is not kept: the request waits for another, with its buttons.
        QCOMPARE(stateOf(first), 0);
        QVERIFY(EkTest::itemShown(requestsWindow(), agreeFirst));
        QCOMPARE(ProgramSteps::count(
                     "select count(*) from circleuser where circleid = ? and userekid = ?", { m_circleId, kAsker }),
            0);
    }

    // A circle 张伟 makes on his other device while logged in here: nothing of it is stored here,
    // and its first join request still reaches "验证信息", where he answers it.
    void firstRequestToACircleMadeElsewhereIsShown()
    {
        const QString circle = OrgSteps::createCircle(*m_elsewhere, QStringLiteral("另一台电脑建的群"), {});
        QVERIFY(!circle.isEmpty());
        QCOMPARE(ProgramSteps::count("select count(*) from circleuser where circleid = ?", { circle }), 0);
        const int request = askToJoin(QStringLiteral("我是刘洋，想加入新群"), circle);
        QVERIFY(request > 0);
        openRequests();
        if (QTest::currentTestFailed())
            return;
        const QString agree = QStringLiteral("authAgree_%1").arg(request);
        QVERIFY2(shownSoon(agree), qPrintable(agree));
        QVERIFY(EkTest::visibleTexts(requestsWindow(), QStringLiteral("authInfo"))
                    .contains(QStringLiteral("验证消息:我是刘洋，想加入新群")));
        QVERIFY2(soon([] {
            return EkTest::visibleTexts(requestsWindow(), QStringLiteral("authCircle"))
                .contains(QStringLiteral("群组: 另一台电脑建的群"));
        }),
            qPrintable(EkTest::visibleTexts(requestsWindow(), QStringLiteral("authCircle")).join(" / ")));
        EkTest::screenshot(requestsWindow(), kShots + QStringLiteral("made-elsewhere.png"));
        QVERIFY(EkTest::clickNamed(requestsWindow(), agree));
        QVERIFY2(noticeSoon(QStringLiteral("处理成功")), qPrintable(notice()));
        QVERIFY(m_asker->waitForSignal(QStringLiteral("EkCircle.applyReply"), OrgSteps::with({ { "reply", 0 } })));
        QVERIFY(
            countSoon("select count(*) from circleuser where circleid = ? and userekid = ?", { circle, kAsker }, 1));
    }

#ifdef JOIN_REQUESTS_QML
    // The circle tab's search, where a circle is found to ask to join, sends nothing off line and
    // says why; back on line it finds the circle.
    void offLineSearchIsRefused()
    {
        QVERIFY(choosePresence(QStringLiteral("离线")));
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        EkTest::click(main, QStringLiteral("circleTab"));
        QVERIFY(EkTest::retypeText(main, QStringLiteral("circleSearchField"), QStringLiteral("刘洋"), kWaitMs));
        const QRegularExpression searched(QStringLiteral("circle search ekid=10001 "));
        const int before = m_harness.server().countLogLines(searched);
        EkTest::click(main, QStringLiteral("circleSearchButton"));
        QVERIFY2(soon([main] {
            return EkTest::itemText(main, QStringLiteral("mainNotice"))
                == QStringLiteral("您已处于离线状态，请上线后再次尝试");
        }),
            qPrintable(EkTest::itemText(main, QStringLiteral("mainNotice"))));
        EkTest::screenshot(main, kShots + QStringLiteral("search-offline.png"));
        QCOMPARE(m_harness.server().countLogLines(searched), before);

        QVERIFY(choosePresence(QStringLiteral("在线")));
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        EkTest::click(main, QStringLiteral("circleSearchButton"));
        const QString join = QStringLiteral("joinCircle_") + m_askersCircleId;
        QVERIFY2(soon([&] { return EkTest::itemShown(main, join); }), qPrintable(join));
        QCOMPARE(m_harness.server().countLogLines(searched), before + 1);
    }

    // Two searches while the service holds the answers: the first's answer, come late, is not
    // shown as the second's (which finds nothing), and neither is shown once both are answered.
    void lateSearchIsNotShownForANewerOne()
    {
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        EkTest::click(main, QStringLiteral("circleTab"));
        QSignalSpy answers(CircleController::getInstance(), &CircleController::searchCircleResult);
        const auto answered = [&answers](const QString &where) {
            return std::any_of(answers.cbegin(), answers.cend(),
                [&where](const QList<QVariant> &answer) { return answer.first().toMap().value("where") == where; });
        };
        // A search that finds nothing, answered: the searches before it (the list asks again
        // while it shows circles found) are answered too, and none is asked after it.
        QVERIFY(EkTest::retypeText(main, QStringLiteral("circleSearchField"), QStringLiteral("无此群组"), kWaitMs));
        EkTest::click(main, QStringLiteral("circleSearchButton"));
        QVERIFY(soon([&] { return answered(QStringLiteral("无此群组")); }));
        answers.clear();

        const auto release = qScopeGuard([this] { m_harness.server().control(QStringLiteral("hold 95 off")); });
        const QRegularExpression held(QStringLiteral("command 95 held"));
        const int heldBefore = m_harness.server().countLogLines(held);
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 95 on")).contains("error"));
        int asked = 0;
        for (const QString &key : { QStringLiteral("刘洋"), QStringLiteral("无此群组") }) {
            QVERIFY(EkTest::retypeText(main, QStringLiteral("circleSearchField"), key, kWaitMs));
            EkTest::click(main, QStringLiteral("circleSearchButton"));
            QVERIFY(m_harness.server().waitForLog(held, heldBefore + ++asked));
        }

        const QString found = QStringLiteral("circleFound_") + m_askersCircleId;
        QCOMPARE(m_harness.server().control(QStringLiteral("hold 95 next")).value("answered").toInt(), 1);
        QVERIFY(answers.count() == 1 || answers.wait(kWaitMs));
        QVERIFY2(!EkTest::itemShown(main, found), "the first search's circle shown for the second");
        QCOMPARE(answers.at(0).first().toMap().value("where").toString(), QStringLiteral("刘洋"));
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 95 off")).contains("error"));
        QVERIFY(answers.count() == 2 || answers.wait(kWaitMs));
        QVERIFY(!EkTest::itemShown(main, found));
        QCOMPARE(answers.at(1).first().toMap().value("where").toString(), QStringLiteral("无此群组"));
        EkTest::screenshot(main, kShots + QStringLiteral("late-search.png"));
        EkTest::windowItem(main, QStringLiteral("circleSearchField"))->setProperty("text", QString());
    }
#endif
};

#ifdef JOIN_REQUESTS_QML
EK_TEST_QML_PROGRAM_MAIN(TestJoinRequestAnswers)
#else
EK_TEST_PROGRAM_MAIN(TestJoinRequestAnswers)
#endif
#include "tst_joinrequestanswers.moc"
