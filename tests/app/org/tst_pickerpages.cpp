#include "core.h"
#include "depttablemodel.h"
#include "devserverprocess.h"
#include "ekqmlprogrammain.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "cdatabase.h"
#include "qmldoorsteps.h"
#include "testscene.h"
#include "treemodel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSet>
#include <QSqlQuery>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
// 项目2组 under 市场部: with 155 employees it holds 50 colleagues and 项目3组, one row more than
// a page.
const QString kMarket = QStringLiteral("3");
const QString kBigDept = QStringLiteral("101");

using EkTest::click;
using EkTest::screenshot;
using EkTest::windowItem;
using ProgramSteps::qmlMainWindow;
} // namespace

// The selection tree's pages against a stand-in that hands the directory out page by page over
// HTTP, with 155 employees, in the QML interface: the administrator's change of the chart, stored
// again for the department it names, leaves a picker showing the rows of the level it is on.
class TestPickerPages : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;

    static OrgArchController *controller() { return OrgArchController::getInstance(); }

    // The rows the picker's list shows now.
    static int shownRows(QQuickWindow *picker)
    {
        QQuickItem *list = windowItem(picker, "selectTree");
        return list && list->isVisible() ? list->property("count").toInt() : -1;
    }

    // A colleague of the department whose row the main view shows.
    static QString shownColleague(const QString &deptno)
    {
        for (const QVariant &employee : controller()->getEmpFromLocal("1001", deptno)) {
            const QString ekid = employee.toMap().value("ekid").toString();
            QQuickItem *row = windowItem(qmlMainWindow(), "treeRow_" + ekid);
            if (row && row->isVisible() && EkTest::centreShown(qmlMainWindow(), row))
                return ekid;
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword, "--employees", "155", "--directory-mode", "http" }),
            qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->getDeptNameById(kMarket), QString("市场部"), kWaitMs);
    }

    // The main view's search box asks the service while the directory comes page by page: its
    // answer opens the drop-down with 李娜's row.
    void searchAsksTheService()
    {
        QQuickWindow *main = qmlMainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        QVERIFY(EkTest::retypeText(main, "searchField", QStringLiteral("李娜"), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "searchDropDown"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::visibleTexts(main, "searchRowName").join('\n').contains(QStringLiteral("娜")), kWaitMs);
        screenshot(main, "pickerpages-search.png");
        // Emptied by its keys, the box closes the drop-down.
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(main, Qt::Key_Backspace);
        QTRY_VERIFY(!EkTest::itemShown(main, "searchDropDown"));
    }

    // 群发's tick on a whole department whose colleagues are not stored (项目2组 under 市场部, its
    // rows taken out of the table as before the download): the tick asks the service for them,
    // and they are chosen as they come.
    void wholeDepartmentIsChosenAsItComes()
    {
        const QString project = kBigDept;
        const QString countSql = QStringLiteral("select count(*) from emp where deptno = ?");
        QSqlQuery unstore(CDatabase::getInstance()->connection());
        unstore.prepare(QStringLiteral("delete from emp where deptno = ?"));
        unstore.addBindValue(project);
        QVERIFY(unstore.exec());
        QCOMPARE(ProgramSteps::count(countSql, { project }), 0);
        // As many colleagues as the department's row counts, the whole of its pages.
        const int whole = OrgArchController::deptModel()->getTotalCount(project).value("usercount").toInt();
        QVERIFY2(whole > 0, qPrintable(QString::number(whole)));
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "groupSendButton" });
        QQuickWindow *group = QmlDoorSteps::waitForShownWindow("groupTransView");
        QVERIFY(group);
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { kMarket }));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(group, "selectDeptTick_" + project), kWaitMs);
        click(group, "selectDeptTick_" + project);
        // The department's pages all stored, as a person sees it whole; what is stored then stays.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(countSql, { project }), whole, kWaitMs);
        // Every colleague of the department is chosen.
        const auto chosenAll = [&] {
            QSet<QString> chosen;
            for (const QVariant &entry : group->property("picked").toList())
                chosen << entry.toMap().value("ekid").toString();
            const QVariantList colleagues = controller()->getEmpFromLocal("1001", project);
            for (const QVariant &colleague : colleagues) {
                if (!chosen.contains(colleague.toMap().value("ekid").toString()))
                    return false;
            }
            return !colleagues.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(chosenAll(), kWaitMs);
        screenshot(group, "pickerpages-whole-department.png");
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }
    // 群发's picker on 项目2组's second page, minimised; the administrator moves a colleague of
    // 项目2组 to 市场部 (通讯录, 编辑成员). 市场部 is stored again and rebuilt: the picker, restored,
    // shows rows of its level, and goes on from there.
    void pickerShowsItsLevelAfterAMove()
    {
        QQuickWindow *main = qmlMainWindow();
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept" + kMarket, "treeRow_dept" + kBigDept });
        QString moved;
        QTRY_VERIFY_WITH_TIMEOUT(!(moved = shownColleague(kBigDept)).isEmpty(), kWaitMs);

        QmlDoorSteps::clickInMainView({ "groupSendButton" });
        QQuickWindow *group = QmlDoorSteps::waitForShownWindow("groupTransView");
        QVERIFY(group);
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { kMarket, kBigDept }));
        // Scrolled to the level's last row, as a person does to reach the page row, and 下一页:
        // again when the level's download, coming in, built the first page anew under the click.
        QQuickItem *list = windowItem(group, "selectTree");
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([&] {
            if (EkTest::itemText(group, "selectPageText") == QLatin1String("2/2"))
                return true;
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, list->property("count").toInt() - 1),
                Q_ARG(int, 2 /* ListView.End */));
            EkTest::waitForLayout(group);
            QQuickItem *next = windowItem(group, "selectNextPage");
            if (next && next->isVisible() && EkTest::centreShown(group, next))
                EkTest::clickItem(group, next);
            return false;
        }, kWaitMs));
        screenshot(group, "pickerpages-page2.png");
        group->showMinimized();

        QSignalSpy rebuilt(Core::getInstance()->getSelectedTreeModel(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        click(main, "treeRow_" + moved, Qt::RightButton);
        QVERIFY(EntryPointSteps::clickPoppedUpEntry(QStringLiteral("编辑成员")));
        QQuickWindow *form = QmlDoorSteps::waitForShownWindow("empEditView");
        QVERIFY(form);
        click(form, "empDeptBox");
        QTRY_VERIFY(EkTest::itemShown(form, "empDept_" + kMarket));
        click(form, "empDept_" + kMarket);
        QTRY_VERIFY(!EkTest::itemShown(form, "empDept_" + kMarket));
        click(form, "empOkButton");
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("empEditView"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(controller()->getEmpByEkidAndOrg(1001, moved).deptno == kMarket.toInt(), kWaitMs);
        // 市场部 stored again is built again in the picker: its rows go first.
        QTRY_VERIFY_WITH_TIMEOUT(!rebuilt.isEmpty(), kWaitMs);

        group->showNormal();
        QVERIFY(EkTest::activateWindow(group, kWaitMs));
        screenshot(group, "pickerpages-restored.png");
        QTRY_VERIFY_WITH_TIMEOUT(shownRows(group) > 0, kWaitMs);
        QVERIFY(EkTest::itemShown(group, "selectBack"));
        screenshot(group, "pickerpages-after-move.png");
        // The colleague moved is on 市场部's level now; 返回上级 goes up from where the picker is.
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { kMarket }));
        QTRY_VERIFY(EkTest::itemShown(group, "selectRow_" + moved));
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }

};

EK_TEST_QML_PROGRAM_MAIN(TestPickerPages)
#include "tst_pickerpages.moc"
