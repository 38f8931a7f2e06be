#include "answerteller.h"
#include "devserverprocess.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "interfacesteps.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#ifdef ORGANIZATION_WINDOWS_QML
#include "qmldoorsteps.h"
#else
#include "mainwindowsteps.h"
#include "midmaincontrol.h"
#include "userlistwidget.h"
#include <QLabel>
#include <QPushButton>
#endif

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;
// The windows give up an answer after 15 s.
const int kGiveUpMs = 30000;
#ifdef ORGANIZATION_WINDOWS_QML
const QString kShots = QStringLiteral("organizationwindows-qml-");
#else
const QString kShots = QStringLiteral("organizationwindows-widget-");
#endif

} // namespace

// "组织信息" and "创建组织" under the organisation tab of one interface (built once for each), as
// the administrator: off line nothing is sent and the window says why, and it saves once back on
// line; an answer that never comes is given up, so that the window can save again. Windows of one
// kind of request waiting at once, and the department and member forms, each take their own answer.
class TestOrganizationWindows : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

#ifndef ORGANIZATION_WINDOWS_QML
    // A click on a button of the widget main window's organisation tab; false when it does not show.
    static bool clickOrganizationTabButton(const QString &name)
    {
        if (!MainWindowSteps::activateMainWindow(kWaitMs))
            return false;
        MainWindowSteps::clickTab(2);
        auto *button = MainWindowSteps::middle()->userList()->findChild<QPushButton *>(name);
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
#endif

    // The window of that name besides those known once it shows, made active; null when it does not.
    static QQuickWindow *activeWindowBesides(const QString &window, const QList<QQuickWindow *> &known)
    {
        QQuickWindow *view = nullptr;
        if (!QTest::qWaitFor([&] { return (view = EkTest::shownWindowBesides(window, known)) && view->isExposed(); },
                kWaitMs))
            return nullptr;
        return EkTest::activateWindow(view, kWaitMs) ? view : nullptr;
    }

    // The window behind the bar's button under the organisation tab, opened as a person opens it.
    static QQuickWindow *openFromTheBar(const QString &window)
    {
        const bool founding = window == QStringLiteral("newOrganizationView");
#ifdef ORGANIZATION_WINDOWS_QML
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        if (!EkTest::activateWindow(main, kWaitMs))
            return nullptr;
        EkTest::click(main, QStringLiteral("orgTab"));
        const QString button = founding ? QStringLiteral("newOrganizationButton") : QStringLiteral("organizationButton");
        if (!QTest::qWaitFor([&] { return EkTest::itemShown(main, button); }, kWaitMs))
            return nullptr;
        EkTest::click(main, button);
#else
        if (!clickOrganizationTabButton(founding ? QStringLiteral("newOrganizationBtn") : QStringLiteral("organizationBtn")))
            return nullptr;
#endif
        return activeWindowBesides(window, {});
    }

    // A new department's or member's form besides those known, opened as a person opens it: from
    // the organisation's own menu below 通讯录's rows (QML) or the organisation tab's buttons.
    static QQuickWindow *openNewForm(const QString &form, const QList<QQuickWindow *> &known)
    {
        const bool department = form == QStringLiteral("deptEditView");
#ifdef ORGANIZATION_WINDOWS_QML
        if (!EkTest::activateWindow(ProgramSteps::qmlMainWindow(), kWaitMs))
            return nullptr;
        QmlDoorSteps::rightClickBelowOrgRows();
        if (QTest::currentTestFailed()
            || !EntryPointSteps::clickPoppedUpEntry(department ? QStringLiteral("新增部门") : QStringLiteral("添加成员")))
            return nullptr;
#else
        if (!clickOrganizationTabButton(department ? QStringLiteral("createDeptBtn") : QStringLiteral("createEmpBtn")))
            return nullptr;
#endif
        return activeWindowBesides(form, known);
    }

    // Fills a form's fields, each "field=text"; false when one is missing.
    static bool fillFields(QQuickWindow *view, const QStringList &fields)
    {
        for (const QString &field : fields) {
            const int at = field.indexOf(QLatin1Char('='));
            if (!EkTest::retypeText(view, field.left(at), field.mid(at + 1), kWaitMs))
                return false;
        }
        return true;
    }

    // The own presence chosen in the tray's menu, in either interface.
    static void choosePresence(const QString &entry) { QVERIFY(InterfaceSteps::choosePresence(entry, kWaitMs)); }

    // The form filled as a person fills it; false when a field is missing.
    static bool fill(QQuickWindow *view, int round)
    {
        if (view->objectName() == QLatin1String("organizationView"))
            return EkTest::retypeText(view, QStringLiteral("orgNameField"), QStringLiteral("Ekvo 演示企业%1").arg(round),
                kWaitMs);
        return EkTest::retypeText(view, QStringLiteral("newOrgNameField"), QStringLiteral("张伟的新公司%1").arg(round),
                   kWaitMs)
            && EkTest::retypeText(view, QStringLiteral("newOrgAdminPasswordField"), QStringLiteral("adm1npass"), kWaitMs)
            && EkTest::retypeText(view, QStringLiteral("newOrgDefaultPasswordField"), QStringLiteral("def4ult1"), kWaitMs);
    }

    int registrations(int fromLine)
    {
        static const QRegularExpression sent(QStringLiteral("registration type="));
        const QStringList lines = m_harness.server().logLines();
        int count = 0;
        for (int at = fromLine; at < lines.size(); ++at)
            count += sent.match(lines.at(at)).hasMatch() ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        QVERIFY(InterfaceSteps::logInAsZhangWei(kPassword, kWaitMs));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
        m_harness.server().control(QStringLiteral("org-silence 1 off"));
        for (const char *held : { "hold 87/1 off", "hold 87/4 off", "hold 87/5 off" })
            m_harness.server().control(QString::fromLatin1(held));
        QVERIFY(InterfaceSteps::closeWindowsAndGoOnLine(
            { "organizationView", "newOrganizationView", "deptEditView", "empEditView" }, kWaitMs));
    }

    void offLineSaveIsRefused_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("answer");
        QTest::newRow("组织信息") << "organizationView" << "orgSaveButton" << "编辑成功"
                              << "registration type=1 org=1001 result=0";
        QTest::newRow("创建组织") << "newOrganizationView" << "newOrgCreateButton" << "创建成功"
                              << "registration type=0 org=\\d+ result=0";
    }

    void offLineSaveIsRefused()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(QString, done);
        QFETCH(QString, answer);
        choosePresence(QStringLiteral("离线"));
        QQuickWindow *view = openFromTheBar(window);
        QVERIFY(view);
        QVERIFY(fill(view, 1));
        const int mark = m_harness.server().logLines().size();
        EkTest::click(view, button);
        QTRY_COMPARE(EkTest::itemText(view, QStringLiteral("noticeText")), QString("您已处于离线状态，请上线后再次尝试"));
        EkTest::screenshot(view, kShots + QStringLiteral("%1-offline.png").arg(window));
        QVERIFY(EkTest::windowItem(view, button)->isEnabled());
        QCOMPARE(registrations(mark), 0);

        // Back on line the same window saves.
        choosePresence(QStringLiteral("在线"));
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        EkTest::click(view, button);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, QStringLiteral("noticeText")), done, kWaitMs);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(answer)));
        QCOMPARE(registrations(mark), 1);
        EkTest::screenshot(view, kShots + QStringLiteral("%1-saved.png").arg(window));
    }

    // The service takes the change and never answers: the window gives up, says so, and saves
    // again once the service answers.
    void unansweredSaveIsGivenUp()
    {
        m_harness.server().control(QStringLiteral("org-silence 1 on"));
        QQuickWindow *view = openFromTheBar(QStringLiteral("organizationView"));
        QVERIFY(view);
        QVERIFY(fill(view, 2));
        const int mark = m_harness.server().logLines().size();
        EkTest::click(view, QStringLiteral("orgSaveButton"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(QStringLiteral("org sub=1 unanswered"))));
        QVERIFY(!EkTest::windowItem(view, QStringLiteral("orgSaveButton"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, QStringLiteral("noticeText")), QString("操作超时!"), kGiveUpMs);
        QVERIFY(EkTest::windowItem(view, QStringLiteral("orgSaveButton"))->isEnabled());
        EkTest::screenshot(view, kShots + QStringLiteral("given-up.png"));

        m_harness.server().control(QStringLiteral("org-silence 1 off"));
        EkTest::click(view, QStringLiteral("orgSaveButton"));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, QStringLiteral("noticeText")), QString("编辑成功"), kWaitMs);
        QCOMPARE(registrations(mark), 1);
    }

    // 组织信息 saved while the service holds its answer, its fields typed over meanwhile: the
    // organisation takes the names that were saved, not what the fields hold when the answer comes.
    void savedNamesAreTheOnesSent()
    {
        const QString kept = OrgArchController::getInstance()->lastLoginResult().value("name").toString();
        QQuickWindow *view = openFromTheBar(QStringLiteral("organizationView"));
        QVERIFY(view);
        QVERIFY(EkTest::retypeText(view, QStringLiteral("orgNameField"), QStringLiteral("已保存的名称"), kWaitMs));
        QVERIFY(EkTest::retypeText(view, QStringLiteral("orgShortNameField"), QStringLiteral("已保存"), kWaitMs));
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 87/1 on")).contains("error"));
        EkTest::click(view, QStringLiteral("orgSaveButton"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression(QStringLiteral("command 87/1 held"))));
        QVERIFY(EkTest::retypeText(view, QStringLiteral("orgNameField"), QStringLiteral("还没保存的名称"), kWaitMs));
        QVERIFY(EkTest::retypeText(view, QStringLiteral("orgShortNameField"), QStringLiteral("没保存"), kWaitMs));
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 87/1 off")).contains("error"));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, QStringLiteral("noticeText")), QString("编辑成功"), kWaitMs);
        const QVariantMap organisation = OrgArchController::getInstance()->lastLoginResult();
        QCOMPARE(organisation.value("name").toString(), QString("已保存的名称"));
        QCOMPARE(organisation.value("shortname").toString(), QString("已保存"));

        // Back to the organisation's own name for the cases after this one.
        QVERIFY(EkTest::retypeText(view, QStringLiteral("orgNameField"), kept, kWaitMs));
        QVERIFY(EkTest::retypeText(view, QStringLiteral("orgShortNameField"), QStringLiteral("Ekvo"), kWaitMs));
        EkTest::click(view, QStringLiteral("orgSaveButton"));
        QTRY_COMPARE_WITH_TIMEOUT(
            OrgArchController::getInstance()->lastLoginResult().value("name").toString(), kept, kWaitMs);
    }

    // 创建组织 and 组织信息 both saved while the service holds the answers and gives them one at a
    // time: the new organisation is created and its window says so while 组织信息 still waits;
    // its rename to the name just taken is then refused, told in 组织信息 alone, and the
    // organisation keeps its name.
    void twoWindowsEachTakeTheirOwnAnswer()
    {
        const QString name = QStringLiteral("两窗同名组织");
        const QString kept = OrgArchController::getInstance()->lastLoginResult().value("name").toString();
        QQuickWindow *founding = openFromTheBar(QStringLiteral("newOrganizationView"));
        QVERIFY(founding);
        QVERIFY(fill(founding, 3));
        QVERIFY(EkTest::retypeText(founding, QStringLiteral("newOrgNameField"), name, kWaitMs));
        QQuickWindow *info = openFromTheBar(QStringLiteral("organizationView"));
        QVERIFY(info);
        QVERIFY(EkTest::retypeText(info, QStringLiteral("orgNameField"), name, kWaitMs));
        QVERIFY(!m_harness.server().control(QStringLiteral("hold 87/1 on")).contains("error"));
        const QRegularExpression held(QStringLiteral("command 87/1 held"));
        for (const auto &[view, button] : { std::pair<QQuickWindow *, QString> { founding, "newOrgCreateButton" },
                 { info, "orgSaveButton" } }) {
            QVERIFY(EkTest::activateWindow(view, kWaitMs));
            const int before = m_harness.server().countLogLines(held);
            EkTest::click(view, button);
            QVERIFY(m_harness.server().waitForLog(held, before + 1));
        }

        QCOMPARE(m_harness.server().control(QStringLiteral("hold 87/1 next")).value("answered").toInt(), 1);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("registration type=0 org=\\d+ result=0")));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(founding, QStringLiteral("noticeText")), QString("创建成功"), kWaitMs);
        QVERIFY2(!EkTest::windowItem(info, QStringLiteral("orgSaveButton"))->isEnabled(),
            "组织信息 took the new organisation's answer as its own");
        QVERIFY(EkTest::itemText(info, QStringLiteral("noticeText")) != QStringLiteral("编辑成功"));
        EkTest::screenshot(founding, kShots + QStringLiteral("two-windows-created.png"));

        QVERIFY(!m_harness.server().control(QStringLiteral("hold 87/1 off")).contains("error"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("registration type=1 org=1001 result=2")));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(info, QStringLiteral("noticeText")), QString("已有同名组织"), kWaitMs);
        QVERIFY(EkTest::windowItem(info, QStringLiteral("orgSaveButton"))->isEnabled());
        QCOMPARE(EkTest::itemText(founding, QStringLiteral("noticeText")), QString("创建成功"));
        QCOMPARE(OrgArchController::getInstance()->lastLoginResult().value("name").toString(), kept);
        EkTest::screenshot(info, kShots + QStringLiteral("two-windows-refused.png"));
    }

    // Two new departments' or members' forms saved while the service holds the edits' answers and
    // gives them one at a time: the first form closes on its answer while the second still
    // waits, open and telling nothing; the second, whose number or phone is taken, then says so.
    void twoFormsEachTakeTheirOwnAnswer_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("okButton");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("新增部门") << "deptEditView" << "deptOkButton" << "87/4"
                              << QStringList { "deptNameField=两窗部门甲", "deptNumberField=91" }
                              << QStringList { "deptNameField=两窗部门乙", "deptNumberField=3" } << "该部门编号已存在！";
        QTest::newRow("添加成员") << "empEditView" << "empOkButton" << "87/5"
                              << QStringList { "empNameField=赵一", "empPhoneField=13922220001", "empUseridField=zhaoyi",
                                     "empPasswordField=abc12345" }
                              << QStringList { "empNameField=钱二", "empPhoneField=13800010003", "empUseridField=qianer",
                                     "empPasswordField=abc12345" }
                              << "该手机号已经存在!";
    }

    void twoFormsEachTakeTheirOwnAnswer()
    {
        QFETCH(QString, form);
        QFETCH(QString, okButton);
        QFETCH(QString, held);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, refusal);
        QQuickWindow *firstForm = openNewForm(form, {});
        QVERIFY(firstForm);
        QVERIFY(fillFields(firstForm, first));
        QQuickWindow *secondForm = openNewForm(form, { firstForm });
        QVERIFY(secondForm);
        QVERIFY(fillFields(secondForm, second));
        QVERIFY(!m_harness.server().control(QStringLiteral("hold %1 on").arg(held)).contains("error"));
        const QRegularExpression heldLine(QStringLiteral("command %1 held").arg(held));
        for (QQuickWindow *view : { firstForm, secondForm }) {
            QVERIFY(EkTest::activateWindow(view, kWaitMs));
            const int before = m_harness.server().countLogLines(heldLine);
            EkTest::click(view, okButton);
            QVERIFY(m_harness.server().waitForLog(heldLine, before + 1));
        }
        QPointer<QQuickWindow> firstShown(firstForm);
        QPointer<QQuickWindow> secondShown(secondForm);

        QCOMPARE(m_harness.server().control(QStringLiteral("hold %1 next").arg(held)).value("answered").toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!firstShown || !firstShown->isVisible(), kWaitMs);
        QVERIFY2(secondShown && secondShown->isVisible(), "the second form took the first one's answer");
        QVERIFY(!EkTest::itemShown(secondForm, QStringLiteral("noticeText")));
        EkTest::screenshot(secondForm, kShots + form + QStringLiteral("-second-waits.png"));

        QVERIFY(!m_harness.server().control(QStringLiteral("hold %1 off").arg(held)).contains("error"));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(secondForm, QStringLiteral("noticeText")), refusal, kWaitMs);
        QVERIFY(secondShown && secondShown->isVisible());
        EkTest::screenshot(secondForm, kShots + form + QStringLiteral("-second-refused.png"));
    }

    // What the main window shows where results of windows that have gone are told.
    static QString mainNotice()
    {
#ifdef ORGANIZATION_WINDOWS_QML
        return EkTest::visibleTexts(ProgramSteps::qmlMainWindow(), QStringLiteral("mainNotice")).value(0);
#else
        auto *notice = MainWindowSteps::mainWindow()->findChild<QLabel *>(QStringLiteral("mainNotice"));
        return notice && notice->isVisible() ? notice->text() : QString();
#endif
    }

    // The department and member forms' requests, for the rows of the tests below: the form, its
    // button, the request held, a form the service takes, one it refuses and the refusal's text.
    static void addFormRows()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("okButton");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("refusal");
        static int round = 0;
        ++round;
        QTest::newRow("新增部门") << "deptEditView" << "deptOkButton" << "87/4"
                              << QStringList { QString("deptNameField=后来的部门%1").arg(round),
                                     QString("deptNumberField=%1").arg(80 + round) }
                              << QStringList { QString("deptNameField=编号重的部门%1").arg(round), "deptNumberField=3" }
                              << "该部门编号已存在！";
        QTest::newRow("添加成员") << "empEditView" << "empOkButton" << "87/5"
                              << QStringList { QString("empNameField=孙%1").arg(round),
                                     QString("empPhoneField=1392222100%1").arg(round),
                                     QString("empUseridField=sun%1").arg(round), "empPasswordField=abc12345" }
                              << QStringList { QString("empNameField=李%1").arg(round), "empPhoneField=13800010003",
                                     QString("empUseridField=li%1").arg(round), "empPasswordField=abc12345" }
                              << "该手机号已经存在!";
    }

    // A form closed while the service held its answer: the service's refusal is told once, on the
    // main window.
    void closedFormsRefusalIsToldOnTheMainWindow_data() { addFormRows(); }

    void closedFormsRefusalIsToldOnTheMainWindow()
    {
        QFETCH(QString, form);
        QFETCH(QString, okButton);
        QFETCH(QString, held);
        QFETCH(QStringList, refused);
        QFETCH(QString, refusal);
        QQuickWindow *view = openNewForm(form, {});
        QVERIFY(view);
        QVERIFY(fillFields(view, refused));
        QVERIFY(!m_harness.server().control(QStringLiteral("hold %1 on").arg(held)).contains("error"));
        const QRegularExpression heldLine(QStringLiteral("command %1 held").arg(held));
        const int before = m_harness.server().countLogLines(heldLine);
        EkTest::click(view, okButton);
        QVERIFY(m_harness.server().waitForLog(heldLine, before + 1));
        const QPointer<QQuickWindow> shown(view);
        EkTest::click(view, QStringLiteral("btnClose"));
        QTRY_VERIFY(!shown);
        QSignalSpy told(AnswerTeller::getInstance(), &AnswerTeller::told);
        QVERIFY(!m_harness.server().control(QStringLiteral("hold %1 off").arg(held)).contains("error"));
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kWaitMs);
        QCOMPARE(told.at(0).at(0).toString(), refusal);
        QTRY_COMPARE(mainNotice(), refusal);
#ifdef ORGANIZATION_WINDOWS_QML
        EkTest::screenshot(ProgramSteps::qmlMainWindow(), kShots + form + QStringLiteral("-closed-refusal.png"));
#endif
    }

    // A form gives up its held answer; a second form saves while the first one's answer is still
    // to come. The late answer is the first form's, but order no longer proves it: the second
    // form says its outcome is not known, never the first one's result.
    void answerAfterAGiveUpIsNotKnown_data() { addFormRows(); }

    void answerAfterAGiveUpIsNotKnown()
    {
        QFETCH(QString, form);
        QFETCH(QString, okButton);
        QFETCH(QString, held);
        QFETCH(QStringList, taken);
        QFETCH(QStringList, refused);
        QVERIFY(!m_harness.server().control(QStringLiteral("hold %1 on").arg(held)).contains("error"));
        const QRegularExpression heldLine(QStringLiteral("command %1 held").arg(held));
        QQuickWindow *first = openNewForm(form, {});
        QVERIFY(first);
        QVERIFY(fillFields(first, taken));
        int before = m_harness.server().countLogLines(heldLine);
        EkTest::click(first, okButton);
        QVERIFY(m_harness.server().waitForLog(heldLine, before + 1));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(first, QStringLiteral("noticeText")), QString("操作超时!"), kGiveUpMs);
        QQuickWindow *second = openNewForm(form, { first });
        QVERIFY(second);
        QVERIFY(fillFields(second, refused));
        before = m_harness.server().countLogLines(heldLine);
        EkTest::click(second, okButton);
        QVERIFY(m_harness.server().waitForLog(heldLine, before + 1));
        const QPointer<QQuickWindow> secondShown(second);

        QCOMPARE(m_harness.server().control(QStringLiteral("hold %1 next").arg(held)).value("answered").toInt(), 1);
        // Closed, it took the first one's answer.
        const auto secondSays = [&secondShown] {
            return secondShown && secondShown->isVisible() ? EkTest::itemText(secondShown, QStringLiteral("noticeText"))
                                                           : QStringLiteral("closed");
        };
        QTRY_COMPARE_WITH_TIMEOUT(secondSays(), AnswerTeller::notKnownText(), kWaitMs);
        EkTest::screenshot(second, kShots + form + QStringLiteral("-not-known.png"));
    }
};

#ifdef ORGANIZATION_WINDOWS_QML
EK_TEST_QML_PROGRAM_MAIN(TestOrganizationWindows)
#else
EK_TEST_PROGRAM_MAIN(TestOrganizationWindows)
#endif
#include "tst_organizationwindows.moc"
