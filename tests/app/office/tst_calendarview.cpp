/*
 * Puts an entry into the calendar store by calling the controller's receive slot with a map shaped
 * like a server answer, then opens ViewFrame.qml, asks it for that id and compares the texts on
 * screen. No server takes part. initTestCase() prepares what both data rows share: resources, an
 * emptied calendar table, the account and the controller's name in QML.
 */
#include "calendarcontroller.h"
#include "testscene.h"
#include "cdatabase.h"
#include "ekquickitems.h"
#include "ektestgui.h"
#include "functiontest.h"
#include "shellstartup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>

// The item window of the work board showing one calendar entry, read only, on a real X server.
class TestCalendarView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    QQmlEngine m_engine;

    // Returns once the controller has announced a refresh, so the window opened next can find the
    // entry. The dates are fixed because the test compares the period text literally.
    static void storeEntry(const QString &schedule, const QString &content, int status)
    {
        QSignalSpy refreshed(CalendarController::getInstance(), &CalendarController::refreshOwnCals);
        const QJsonObject entry { { "schedule", schedule }, { "edittype", 0 }, { "createekid", 10001 },
            { "startdate", "2030-01-03 14:00:00" }, { "enddate", "2030-01-03 18:00:00" }, { "content", content },
            { "sharetype", 2 }, { "status", status }, { "important", 1 } };
        CalendarController::getInstance()->slot_onRecvCalendar(QVariantMap { { "orgid", 1001 }, { "result", 0 },
            { "calendardata", QJsonObject { { "data", QJsonArray { entry } }, { "getdate", "2030-01-03 10:10:00" } } } });
        QVERIFY(refreshed.wait(10000));
    }

private slots:
    void initTestCase()
    {
        ShellStartup::registerResources();
        CDatabase::getInstance();
        FunctionTest::clearTables({ "calendar" });
        FunctionTest::logInAs(10001, "1001");
        // Set before a component is created, so that bindings find the name when they are first
        // evaluated.
        m_engine.rootContext()->setContextProperty("calendarcontroller", CalendarController::getInstance());
    }

    void entryIsShownAsStored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::newRow("open") << 0 << "待办";
        QTest::newRow("done") << 1 << "已完成";
    }

    void entryIsShownAsStored()
    {
        QFETCH(int, status);
        QFETCH(QString, state);
        // Tags, an entity, an image and a line break: the shown text must equal this string
        // character for character.
        const QString content = "<b>季度评审</b> &lt; <img src=\"http://127.0.0.1:1/x.png\">\n第二行：准备材料";
        // The table is emptied once for both rows, so each row stores its entry under its own id.
        const QString id = status ? "{c-done}" : "{c-open}";
        storeEntry(id, content, status);
        QQmlComponent component(&m_engine, QUrl("qrc:///qml/ekvo/ViewFrame.qml"));
        QScopedPointer<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(made.data());
        QVERIFY(window);
        // Untyped parameters of a QML function are QVariant, so the arguments are passed as that
        // type.
        QMetaObject::invokeMethod(
            window, "showViewByType", Q_ARG(QVariant, "calendar"), Q_ARG(QVariant, id), Q_ARG(QVariant, QVariant()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QString("日程Todo"));
        // Polled because the text may be filled in after the window is exposed; the comparisons
        // below then read once.
        QTRY_COMPARE(EkTest::itemText(window, "calendarShownContent"), content);
        QCOMPARE(EkTest::itemText(window, "calendarShownState"), state);
        QCOMPARE(EkTest::itemText(window, "calendarShownPeriod"), QString("时间：2030-01-03 14:00:00 至 2030-01-03 18:00:00"));
        QVERIFY(EkTest::itemShown(window, "calendarShownImportant"));
        EkTest::screenshot(window, QString("calendar-view-%1.png").arg(status ? "done" : "open"));
    }
};

EK_TEST_WINDOW_MAIN(TestCalendarView)
#include "tst_calendarview.moc"
