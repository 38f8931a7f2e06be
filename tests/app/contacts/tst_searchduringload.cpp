#include "contactlistcontroller.h"
#include "contactlistmodel.h"
#include "ekqmlprogrammain.h"
#include "harness.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#ifdef SEARCH_QML
#include "ekquickitems.h"

#include <QQuickItem>
#include <QQuickWindow>
#else
#include "mainwindowsteps.h"

#include <QLineEdit>
#include <QListView>
#endif

#include <QSignalSpy>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kEmployees = 2000;
const int kWaitMs = 60000;

int storedEmployees()
{
    return ProgramSteps::count(QStringLiteral("select count(*) from emp"));
}

ContactListModel *results()
{
    return ContactListController::getInstance()->searchmodel();
}

// The account numbers of the results, as many as the list shows.
QStringList shownAccounts()
{
    QStringList accounts;
    for (int row = 0; row < results()->rowCount(); ++row)
        accounts << results()->data(results()->index(row, 0), ContactListModel::ContactEkidRole).toString();
    return accounts;
}

} // namespace

// The search box of the main view typed into on a first log-in while the directory's download is
// held by the stand-in: nothing is stored yet, so nothing is found; once the directory is stored,
// what was typed finds the colleagues, and so does every later search.
class TestSearchDuringLoad : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

#ifdef SEARCH_QML
    static QQuickWindow *mainWindow() { return ProgramSteps::qmlMainWindow(); }

    static void type(const QString &text)
    {
        QQuickItem *field = EkTest::windowItem(mainWindow(), QStringLiteral("searchField"));
        QVERIFY(field);
        field->setProperty("text", QString());
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(mainWindow(), c.toLatin1());
        QTRY_COMPARE(field->property("text").toString(), text);
    }

    // The rows the drop-down shows; 0 while it is hidden.
    static int shownRows()
    {
        QQuickItem *dropDown = EkTest::windowItem(mainWindow(), QStringLiteral("searchDropDown"));
        QQuickItem *list = EkTest::windowItem(mainWindow(), QStringLiteral("searchResultList"));
        return dropDown && list && dropDown->isVisible() ? list->property("count").toInt() : 0;
    }

    static void screenshot(const QString &name) { EkTest::screenshot(mainWindow(), "searchduringload-qml-" + name + ".png"); }
#else
    static QWidget *mainWindow() { return MainWindowSteps::mainWindow(); }

    static void type(const QString &text)
    {
        auto *edit = mainWindow()->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        QVERIFY(edit);
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, text);
        QTRY_COMPARE(edit->text(), text);
    }

    static QListView *resultList()
    {
        for (QListView *list : mainWindow()->findChildren<QListView *>(QStringLiteral("messageListView"))) {
            if (list->model() == static_cast<QAbstractItemModel *>(results()))
                return list;
        }
        return nullptr;
    }

    // The rows the result list shows; 0 while it is hidden.
    static int shownRows()
    {
        QListView *list = resultList();
        return list && list->isVisible() ? list->model()->rowCount() : 0;
    }

    static void screenshot(const QString &name)
    {
        QApplication::processEvents();
        QVERIFY(mainWindow()->grab().save(EkTest::screenshotPath("searchduringload-widget-" + name + ".png")));
    }
#endif

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword, "--employees", QString::number(kEmployees) }),
            qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
        m_harness.server().control("hold 87/14 off");
        m_harness.server().control("hold 87/41 off");
    }

    void keysTypedBeforeTheDirectoryFindItOnceStored()
    {
        // The first log-in asks for the whole directory, then for the own details, whose answer
        // tells the program that every page has come: the stand-in keeps both answers.
        QVERIFY(!m_harness.server().control("hold 87/14 on").contains("error"));
        QVERIFY(!m_harness.server().control("hold 87/41 on").contains("error"));
        QSignalSpy loaded(OrgArchController::getInstance(), &OrgArchController::loadCompleteResult);
#ifdef SEARCH_QML
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(mainWindow(), kWaitMs));
#else
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
#endif
        QTRY_VERIFY_WITH_TIMEOUT(m_harness.server().countLogLines(QRegularExpression("command 87/14 held")) > 0, kWaitMs);
        QVERIFY(storedEmployees() < kEmployees);

        // 李娜 of 市场部 and the colleagues of the same reading in the seeded directory.
        type("lina");
        QCOMPARE(shownRows(), 0);
        screenshot("typed-while-held");

        // The pages come and are stored, then the answer that ends the download.
        QVERIFY(!m_harness.server().control("hold 87/14 off").contains("error"));
        QTRY_VERIFY_WITH_TIMEOUT(storedEmployees() >= kEmployees, kWaitMs);
        QVERIFY(!m_harness.server().control("hold 87/41 off").contains("error"));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWaitMs);
        // What is typed is searched again in the stored directory.
        QTRY_VERIFY_WITH_TIMEOUT(shownRows() > 0, kWaitMs);
        QVERIFY2(shownAccounts().contains("10003"), qPrintable(shownAccounts().join(",")));
        screenshot("found-once-stored");

        // Later searches find the stored colleagues too.
        type("z");
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(), ContactListModel::PageSize, kWaitMs);
        type("83");
        QTRY_VERIFY_WITH_TIMEOUT(shownRows() > 0, kWaitMs);
        type("wangf");
        QTRY_VERIFY_WITH_TIMEOUT(shownAccounts().contains("10002"), kWaitMs);
        QVERIFY(shownRows() > 0);
        screenshot("later-search");
    }
};

#ifdef SEARCH_QML
EK_TEST_QML_PROGRAM_MAIN(TestSearchDuringLoad)
#else
EK_TEST_PROGRAM_MAIN(TestSearchDuringLoad)
#endif
#include "tst_searchduringload.moc"
