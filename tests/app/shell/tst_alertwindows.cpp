#include "devserverprocess.h"
#include "testscene.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "windowmanagersession.h"

#include <QCursor>

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {
const QString kAlertsPassword = QStringLiteral("s3cret-seed");
const int kAlertsWaitMs = 30000;
// The window manager restacks at once; a window left below stays there.
const int kStackingWaitMs = 5000;

using ProgramSteps::qmlMainWindow;

} // namespace

// The work alerts on a desktop with a window manager: the alert view, opened from its
// conversation, and the item window a row opens, which must come up in front of it.
class TestAlertWindows : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    EkTest::WindowManagerSession m_windowManager;

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_windowManager.start(kAlertsWaitMs), "no window manager (openbox of scripts/setup)");
        QVERIFY2(m_server.start({ "--seed-password", kAlertsPassword }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kAlertsWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kAlertsPassword, kAlertsWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kAlertsWaitMs);
    }

    // 王芳 assigns a plan: "工作提醒" lists it, and its row opens the plan's window above the alerts.
    void itemOpensInFrontOfTheAlerts()
    {
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString plan = QStringLiteral(R"({"type":1,"data":[{"usertype":0,"etype":0,"createekid":10002,)"
                                            R"("projectid":7,"sname":"季度计划","editdate":"%1"}]})")
                                 .arg(now);
        QVERIFY(m_server.control(QStringLiteral("push-notice 1001 ") + plan).value(QStringLiteral("pushed")).toInt() >= 1);
        QQuickItem *row = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((row = QmlDoorSteps::conversationRow(QStringLiteral("workReminders"))) != nullptr,
            qPrintable(QmlDoorSteps::conversationRowsShown(qmlMainWindow())), kAlertsWaitMs);
        QVERIFY(EkTest::clickItem(qmlMainWindow(), row, Qt::LeftButton, true));
        QQuickWindow *alerts = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alerts = EkTest::shownWindow(QStringLiteral("workAlertView"))) && alerts->isExposed(), kAlertsWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(alerts, QStringLiteral("workAlertRow0")), kAlertsWaitMs);
        EkTest::screenshot(alerts, QStringLiteral("alertwindows-work.png"));

        QVERIFY(EkTest::clickNamed(alerts, QStringLiteral("workAlertRow0"), Qt::LeftButton, true));
        QQuickWindow *item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((item = EkTest::shownWindow(QStringLiteral("viewFrame"))) && item->isExposed(), kAlertsWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::WindowManagerSession::above(item, alerts), kStackingWaitMs);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(EkTest::screenshotPath(QStringLiteral("alertwindows-item-in-front.png"))));

        // Shown again from a later double click, it comes up in front once more.
        alerts->raise();
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::WindowManagerSession::above(alerts, item), kStackingWaitMs);
        QVERIFY(EkTest::clickNamed(alerts, QStringLiteral("workAlertRow0"), Qt::LeftButton, true));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::WindowManagerSession::above(item, alerts), kStackingWaitMs);
    }

    void itemNotStoredOpensNoForm_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("caption");
        QTest::newRow("plan") << QStringLiteral(R"({"type":1,"data":[{"usertype":0,"etype":0,"createekid":10002,)"
                                                R"("projectid":907,"sname":"未存的计划","editdate":"%1"}]})")
                              << QStringLiteral("planReferForm") << QStringLiteral("planShownCaption");
        QTest::newRow("schedule") << QStringLiteral(
            R"({"type":2,"data":[{"usertype":0,"edittype":0,"createekid":10002,)"
            R"("jobid":908,"sname":"未存的任务","editdate":"%1"}]})")
                                  << QStringLiteral("scheduleReferForm") << QStringLiteral("scheduleShownCaption");
    }

    // A plan or a schedule that "工作提醒" names but this client has not stored opens an empty item
    // window: no handling form whose 保存 would go out for no record.
    void itemNotStoredOpensNoForm()
    {
        QFETCH(QString, notice);
        QFETCH(QString, form);
        QFETCH(QString, caption);
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(m_server.control(QStringLiteral("push-notice 1001 ") + notice.arg(now))
                    .value(QStringLiteral("pushed"))
                    .toInt()
            >= 1);
        const QString name = QJsonDocument::fromJson(notice.arg(now).toUtf8())
                                 .object()
                                 .value("data")
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value("sname")
                                 .toString();
        QQuickItem *conversation = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (conversation = QmlDoorSteps::conversationRow(QStringLiteral("workReminders"))) != nullptr, kAlertsWaitMs);
        QVERIFY(EkTest::clickItem(qmlMainWindow(), conversation, Qt::LeftButton, true));
        QQuickWindow *alerts = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (alerts = EkTest::shownWindow(QStringLiteral("workAlertView"))) && alerts->isExposed(), kAlertsWaitMs);
        // The row of this notice, by the name it shows.
        const auto rowOf = [alerts, &name]() -> QQuickItem * {
            for (int index = 0; index < 50; ++index) {
                QQuickItem *row = EkTest::windowItem(alerts, QStringLiteral("workAlertRow%1").arg(index));
                if (!row)
                    return nullptr;
                for (const QString &part : { QStringLiteral("alertRowSentence"), QStringLiteral("alertRowDetail") }) {
                    QQuickItem *text = EkTest::findItem(row, part);
                    if (text && text->property("text").toString().contains(name) && row->isVisible())
                        return row;
                }
            }
            return nullptr;
        };
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = rowOf()) != nullptr, kAlertsWaitMs);
        QVERIFY(EkTest::clickItem(alerts, row, Qt::LeftButton, true));
        QQuickWindow *item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (item = EkTest::shownWindow(QStringLiteral("viewFrame"))) && item->isExposed(), kAlertsWaitMs);
        QTRY_VERIFY(EkTest::windowItem(item, caption));
        EkTest::screenshot(item, QStringLiteral("alertwindows-not-stored-%1.png").arg(QTest::currentDataTag()));
        QCOMPARE(EkTest::windowItem(item, caption)->property("text").toString(), QString());
        QVERIFY2(!EkTest::itemShown(item, form), qPrintable(form));
    }

    // The main view moved to the top edge, as a person drags it there, docks under the window
    // manager too: nothing of it in sight but a strip of two rows in its header's colour at the
    // top of the screen, which the pointer touches to bring it back; the pointer elsewhere docks
    // it again.
    void mainViewDocksUnderTheWindowManager()
    {
        QQuickWindow *main = qmlMainWindow();
        const QPoint away(20, QGuiApplication::primaryScreen()->geometry().height() - 20);
        const QColor header("#54b3e1");
        QVERIFY(!main->frameGeometry().contains(away));
        QCursor::setPos(away);
        main->setFramePosition(QPoint(main->frameGeometry().x(), 0));
        const int x = main->frameGeometry().x();
        // The rows of the screen it still covers.
        const auto rowsInSight = [main] { return main->isVisible() ? qMax(0, main->frameGeometry().bottom() + 1) : 0; };
        const auto stripShown = [x, &header] {
            const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return shown.pixelColor(x + 40, 1) == header && shown.pixelColor(x + 40, 2) != header;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(rowsInSight() == 0 && stripShown(),
            qPrintable(QStringLiteral("%1 rows of the main view in sight").arg(rowsInSight())), kAlertsWaitMs);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(EkTest::screenshotPath(QStringLiteral("alertwindows-main-docked.png"))));
        // The strip lies where the frame stood.
        QWindow *strip = nullptr;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("mainViewDockStrip") && window->isVisible())
                strip = window;
        }
        QVERIFY(strip);
        const int frameX = strip->x();

        QCursor::setPos(x + 40, 0);
        QTRY_VERIFY_WITH_TIMEOUT(main->isExposed() && main->frameGeometry().top() == 0, kAlertsWaitMs);
        // Where it stood: its frame does not move aside by its border at each turn.
        QTRY_COMPARE_WITH_TIMEOUT(main->frameGeometry().x(), frameX, kAlertsWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(main->position() + QPoint(4, 4)) == header,
            kAlertsWaitMs);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(EkTest::screenshotPath(QStringLiteral("alertwindows-main-slid-out.png"))));

        QCursor::setPos(away);
        QTRY_VERIFY_WITH_TIMEOUT(rowsInSight() == 0 && stripShown(), kAlertsWaitMs);
        // Back where a person reaches it, for what follows.
        QCursor::setPos(x + 40, 0);
        QTRY_VERIFY_WITH_TIMEOUT(main->isExposed() && main->frameGeometry().top() == 0, kAlertsWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(main->frameGeometry().x(), frameX, kAlertsWaitMs);
        main->setFramePosition(QPoint(frameX, 100));
        QTRY_COMPARE_WITH_TIMEOUT(main->frameGeometry().top(), 100, kAlertsWaitMs);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestAlertWindows)

#include "tst_alertwindows.moc"
