#include "ektestgui.h"
#include "testscene.h"
#include "orgsteps.h"
#include "qmlpeertest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kMainView = QStringLiteral("mainView");
const QString kChatView = QStringLiteral("circleChatView");
const QString kOffer = QStringLiteral("会议纪要.txt");
} // namespace

// A circle's offer 王芳 has not taken outlives the end of her program, and a mention she saw stays
// seen: she runs the QML interface
// in an ekvo-qmlpeer, 张伟 offers the file from a test peer, all against the stand-in on a real X
// server. Her copy of the peer lies in a folder of its own, with no launcher beside it, so that the
// interface switch ends it without starting the other interface; her next start finds the offer
// as she left it.
class TestCircleOfferAtExit : public QmlPeerTest
{
    Q_OBJECT

private:
    PeerProcess m_alice { QStringLiteral("zhangwei") };
    QTemporaryDir m_alone;
    QString m_circleId;
    QString m_home;

    QString circleRow() const { return QStringLiteral("orgCircle_") + m_circleId; }

    // The state of the offer's attachment at B: -1 not taken, 3 cancelled.
    int offerState(PeerProcess &peer) const
    {
        return peer
            .invoke(QStringLiteral("Database.count"),
                { QStringLiteral("select f.filestate from filemsg f join circlemsg c on c.id = f.msgid and f.category = 1 "
                                 "where c.circleid = ? and f.localname = ?"),
                    QJsonArray { m_circleId, kOffer } })
            .result.toInt(-100);
    }

    // B's circle window, opened by a double click on the circle in the main view's list.
    void bobOpensTheCircle()
    {
        bobCalls(QStringLiteral("Quick.click"), { kMainView, QStringLiteral("circleTab") });
        QVERIFY(bobSees(kMainView, circleRow(), true, QStringLiteral("visible")));
        bobCalls(QStringLiteral("Quick.doubleClick"), { kMainView, circleRow() });
        QVERIFY(QTest::qWaitFor(
            [&] { return m_bob.invoke(QStringLiteral("Quick.shown"), { kChatView }).result.toBool(); }, kWaitMs));
    }

    // B's copy of the QML peer, started in B's HOME and logged in.
    void startBob()
    {
        PeerOptions options;
        options.program = m_alone.filePath(QStringLiteral("ekvo-qmlpeer"));
        options.home = m_home;
        options.timingScale = 1;
        options.extraArguments = QStringList { QStringLiteral("-platform"), QStringLiteral("xcb") };
        QVERIFY2(m_bob.start(options), qPrintable(m_bob.errorText()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_bob.invoke(QStringLiteral("Quick.logIn"),
                               { m_server.loginPort(), m_server.port("http"), QStringLiteral("13800010002@1001"), kPassword })
                    .ok();
            },
            kWaitMs));
        const auto in = m_bob.waitForSignal(QStringLiteral("OrgArchController.loginOrgResult"), {}, kWaitMs);
        QVERIFY(in);
        QCOMPARE(OrgSteps::firstObject(in).value(QStringLiteral("result")).toInt(-1), 0);
        m_server.control(QStringLiteral("server-info 10002"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_alone.isValid());
        QVERIFY(QFile::copy(QStringLiteral(EKVO_QMLPEER), m_alone.filePath(QStringLiteral("ekvo-qmlpeer"))));
        QVERIFY2(m_server.start({ QStringLiteral("--seed-password"), kPassword }), qPrintable(m_server.errorText()));
        PeerOptions real;
        real.timingScale = 1;
        real.loginPort = m_server.loginPort();
        QVERIFY2(m_alice.start(real), qPrintable(m_alice.errorText()));
        QCOMPARE(OrgSteps::logIn(m_alice, QStringLiteral("zhangwei"), kPassword).value(QStringLiteral("result")).toInt(-1), 0);
        EK_CALL(m_alice, "DataManager.setFileServer", { QStringLiteral("127.0.0.1"), m_server.port(QStringLiteral("file")) });
        m_circleId = QString::number(
            m_server.control(QStringLiteral("circle-seed 10001 10002 项目群")).value(QStringLiteral("circleid")).toInt());
        QVERIFY(m_circleId != QLatin1String("0"));
        m_home = m_alone.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        startBob();
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed()) {
            m_bob.dumpLog();
            m_server.dumpLog();
        }
    }

    void cleanupTestCase() { m_bob.stop(); }

    // B has the circle's window open, minimised, with 张伟's offer in it when she switches to the
    // widget interface from the tray: the program ends, and the offer is neither cancelled nor
    // declined. Started again, her circle window offers it ("接收"), and it arrives.
    void switchingTheInterfaceKeepsAnOfferNotTaken()
    {
        bobOpensTheCircle();
        const QString source = m_alice.home() + QLatin1Char('/') + kOffer;
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(30000, 'm'));
        }
        const QString remote = OrgSteps::uploadThroughFileServer(m_alice, source);
        QVERIFY(!remote.isEmpty());
        const QJsonObject offer { { "circleid", m_circleId.toInt() }, { "msgid", 601 }, { "uuid", QUuid::createUuid().toString() },
            { "msg", remote }, { "type", 3 },
            { "extraList", QJsonArray { kOffer, "29.3KB", "2026-12-14", "txt", "0", "2" } } };
        EK_CALL(m_alice, "EkCircle.sendCircleMsg", { offer });
        QVERIFY(bobSees(kChatView, QStringLiteral("transReceive"), true, QStringLiteral("visible")));
        QCOMPARE(offerState(m_bob), -1);
        bobCalls(QStringLiteral("Quick.screenshot"), { kChatView, EkTest::screenshotPath("circleofferatexit-offered.png") });
        bobCalls(QStringLiteral("Quick.minimize"), { kChatView });

        bobCalls(QStringLiteral("Tray.trigger"), { QStringLiteral("切换到办公模式") });
        QVERIFY2(m_bob.waitForFinished(kWaitMs), "the switch did not end the program");
        m_bob.process().waitForFinished(0);

        startBob();
        QCOMPARE(offerState(m_bob), -1);
        bobOpensTheCircle();
        QVERIFY(bobSees(kChatView, QStringLiteral("transReceive"), true, QStringLiteral("visible")));
        bobCalls(QStringLiteral("Quick.screenshot"), { kChatView, EkTest::screenshotPath("circleofferatexit-kept.png") });
        bobCalls(QStringLiteral("Quick.click"), { kChatView, QStringLiteral("transReceive") });
        const QString received = m_bob.invoke(QStringLiteral("Quick.defaultDir")).result.toString() + QLatin1Char('/') + kOffer;
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(received).size(), qint64(30000), kWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return offerState(m_bob) == 1; }, kWaitMs));
    }

    // 张伟 mentions 王芳 while her circle window is open: she reads it there and quits from the
    // tray. Started again, the mention counts as seen: her window offers it no more.
    void aMentionSeenBeforeQuittingStaysSeen()
    {
        if (!m_bob.invoke(QStringLiteral("Quick.shown"), { kChatView }).result.toBool())
            bobOpensTheCircle();
        const QJsonObject mention { { "circleid", m_circleId.toInt() }, { "msgid", 602 },
            { "uuid", QUuid::createUuid().toString() }, { "msg", QStringLiteral("@王芳 下午三点开会") }, { "type", 0 },
            { "extraList", QJsonArray { "10002" } } };
        EK_CALL(m_alice, "EkCircle.sendCircleMsg", { mention });
        QVERIFY(bobSees(kChatView, QStringLiteral("mentionAlert"), true, QStringLiteral("visible")));
        const auto unseen = [this] {
            return m_bob
                .invoke(QStringLiteral("Database.count"),
                    { QStringLiteral("select count(*) from circlemsg where circleid = ? and send = 0 and atread = 0"),
                        QJsonArray { m_circleId } })
                .result.toInt(-1);
        };
        QCOMPARE(unseen(), 1);
        bobCalls(QStringLiteral("Quick.screenshot"), { kChatView, EkTest::screenshotPath("circleofferatexit-mention.png") });

        bobCalls(QStringLiteral("Tray.trigger"), { QStringLiteral("退出") });
        QVERIFY2(m_bob.waitForFinished(kWaitMs), "退出 did not end the program");
        m_bob.process().waitForFinished(0);
        startBob();
        QCOMPARE(unseen(), 0);
        bobOpensTheCircle();
        QVERIFY(bobSees(kChatView, QStringLiteral("mentionAlert"), false, QStringLiteral("visible")));
        bobCalls(QStringLiteral("Quick.screenshot"), { kChatView, EkTest::screenshotPath("circleofferatexit-mention-seen.png") });
    }
};

EK_TEST_WINDOW_MAIN(TestCircleOfferAtExit)
#include "tst_circleofferatexit.moc"
