#include "appmanagewidget.h"
#include "chattoolbar.h"
#include "chatwidget.h"
#include "contactlistmodel.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "harness.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"
#include "midmaincontrol.h"
#include "historyrecordslist.h"
#include "msgrecordwidget.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "recordslist.h"
#include "recordcontenttext.h"
#include "windowcontroller.h"
#include "csystemtrayicon.h"
#include "core.h"
#include "orgmanagewidget.h"
#include "userlistwidget.h"
#include "treemodel.h"
#include "mytreeview.h"
#include "searchcontactlistwidget.h"
#include "searchwidget.h"
#include "systoolwidget.h"
#include "defaultpagewidget.h"
#include <QToolButton>
#include "tabwidget.h"
#include "textinputedwidget.h"
#include "windowmanagersession.h"

#include <QGuiApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QProcess>
#include <QQuickWindow>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QScopeGuard>
#include <QTabBar>
#include <QStackedWidget>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const QString kWangFang = QStringLiteral("10002");
const int kWaitMs = 20000;

using namespace MainWindowSteps;

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where a widget lies on the screen.
QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// What of a widget lies off the available screen, for a failure message; empty when it all shows.
QString offScreen(const QWidget *widget, const char *what)
{
    const QRect where = onScreen(widget);
    if (available().contains(where))
        return QString();
    const QRect a = available();
    return QStringLiteral("%1 at %2,%3 %4x%5 is off the screen %6,%7 %8x%9; window %10x%11 (minimum %12x%13)")
        .arg(QLatin1String(what))
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height())
        .arg(a.x())
        .arg(a.y())
        .arg(a.width())
        .arg(a.height())
        .arg(mainWindow()->width())
        .arg(mainWindow()->height())
        .arg(mainWindow()->minimumWidth())
        .arg(mainWindow()->minimumHeight());
}

ChatWidget *shownChat()
{
    auto *pane = qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget());
    return pane && pane->isVisible() ? pane : nullptr;
}

// Every width a window takes, as its resize events tell them.
class WidthRecorder : public QObject
{
public:
    explicit WidthRecorder(QWidget *window)
    {
        window->installEventFilter(this);
    }
    QList<int> widths;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            widths << static_cast<QResizeEvent *>(event)->size().width();
        return false;
    }
};

// A dark desktop palette, as qt5ct's "darker" gives with Fusion: light text on dark faces.
QPalette darkPalette()
{
    QPalette dark;
    const QColor face(0x35, 0x35, 0x35);
    const QColor light(0xe0, 0xe0, 0xe0);
    for (const auto role : { QPalette::Window, QPalette::Button, QPalette::AlternateBase })
        dark.setColor(role, face);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText })
        dark.setColor(role, light);
    return dark;
}

// Whether text shows in that part of a widget as its window draws it: its darkest and lightest pixels lie far
// apart (text drawn in the colour of its face leaves one flat colour). The picture is saved.
QString unreadable(QWidget *widget, const QRect &part, const QString &name)
{
    // Drawn in its window, on what lies beneath it there.
    QWidget *window = widget->window();
    const QImage drawn = window->grab(QRect(widget->mapTo(window, part.topLeft()), part.size())).toImage();
    drawn.save(EkTest::screenshotPath(QStringLiteral("desktops-dark-%1.png").arg(name)));
    int darkest = 255;
    int lightest = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const int grey = qGray(drawn.pixel(x, y));
            darkest = qMin(darkest, grey);
            lightest = qMax(lightest, grey);
        }
    }
    if (drawn.isNull() || lightest - darkest > 100)
        return QString();
    return QStringLiteral("%1: greys from %2 to %3 only").arg(name).arg(darkest).arg(lightest);
}

} // namespace

// The widget main window on the desktop this run is given (EKVO_TEST_SCREEN, QT_SCALE_FACTOR): a
// small screen or a scaled one, where the window's own width and its parts' minimums meet the
// screen's edges.
class TestWidgetDesktops : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    EkTest::WindowManagerSession m_windowManager;

    static void screenshot(const QString &name)
    {
        QApplication::processEvents();
        const QString scale = QString::fromLatin1(qgetenv("QT_SCALE_FACTOR"));
        const QString path = EkTest::screenshotPath(QStringLiteral("desktops-%1x%2%3-%4.png")
                                                        .arg(available().width())
                                                        .arg(available().height())
                                                        .arg(scale.isEmpty() ? QString() : QStringLiteral("@") + scale)
                                                        .arg(name));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(path));
    }

    // The window, its system buttons and the chat's parts all on the screen.
    static QString windowOffScreen()
    {
        MainWindow *window = mainWindow();
        QString off = offScreen(window, "the window");
        if (off.isEmpty())
            off = offScreen(window->sysTools(), "the system buttons");
        if (ChatWidget *chat = shownChat(); off.isEmpty() && chat) {
            off = offScreen(chat->toolBar()->findChild<QPushButton *>(QStringLiteral("sendMsgPushBtn")), "the send button");
            if (auto *history = chat->tabWidget()->findChild<MsgRecordWidget *>(); off.isEmpty() && history && history->isVisible())
                off = offScreen(history->lastButton(), "the last page button");
        }
        return off;
    }

    // Logs out and in again: the windows of the new session are built under the desktop's
    // palette and font as they are now.
    static void logInAgain()
    {
        Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
        QTRY_VERIFY_WITH_TIMEOUT(WindowController::getInstance()->getWidgetLoginWindow()
                && WindowController::getInstance()->getWidgetLoginWindow()->isVisible(),
            kWaitMs);
        QVERIFY(logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
    }

    static void openWangsChat()
    {
        clickTab(1);
        QLineEdit *edit = middle()->searchWidget()->lineEdit();
        QTest::keyClicks(edit, "wangfang");
        QAbstractItemModel *results = middle()->searchResults()->model();
        QTRY_VERIFY_WITH_TIMEOUT(results->rowCount() >= 1, kWaitMs);
        const QModelIndex first = results->index(0, 0);
        QCOMPARE(first.data(ContactListModel::ContactEkidRole).toString(), kWangFang);
        QTest::mouseClick(middle()->searchResults()->viewport(), Qt::LeftButton, Qt::NoModifier,
            middle()->searchResults()->visualRect(first).center());
        QTRY_VERIFY_WITH_TIMEOUT(shownChat() && shownChat()->peer() == kWangFang, kWaitMs);
    }

private slots:
    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        // A desktop's window manager, which maximises the window.
        QVERIFY(m_windowManager.start(kWaitMs));
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        QVERIFY(logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
    }

    // From the log-in on, through a chat, its history, the application page and back, the window
    // has the width a pane gives it (the screen's, when less) and lies on the screen: a frameless
    // window pushed past an edge cannot be dragged back.
    void theWindowKeepsToTheScreen()
    {
        MainWindow *window = mainWindow();
        QCOMPARE(window->rightStack()->currentWidget(), window->orgPage());
        QTRY_VERIFY2(windowOffScreen().isEmpty(), qPrintable(windowOffScreen()));
        screenshot("logged-in");
        const int paneWidth = qMin(available().width(), int(MainWindow::PaneWidth));

        // Every width from here on is the pane's: none on the way there, none after.
        WidthRecorder recorder(window);
        openWangsChat();
        QTRY_COMPARE(window->width(), paneWidth);
        QTRY_VERIFY2(windowOffScreen().isEmpty(), qPrintable(windowOffScreen()));
        screenshot("chat");
        // A line written gives the conversation its row.
        ChatWidget *chat = shownChat();
        TextInputedWidget *input = chat->toolBar()->inputBox();
        input->setFocus();
        typeText(input, "你好");
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(MessageListController::getInstance()->model()->indexById(kWangFang, 0).isValid(), kWaitMs);

        QPushButton *history = chat->toolBar()->findChild<QPushButton *>(QStringLiteral("msgRecordBtn"));
        QVERIFY(history && history->isVisible());
        QTest::mouseClick(history, Qt::LeftButton);
        QTRY_VERIFY(chat->tabWidget()->findChild<MsgRecordWidget *>());
        QTRY_VERIFY(chat->tabWidget()->findChild<MsgRecordWidget *>()->isVisible());
        QTRY_COMPARE(window->width(), paneWidth);
        QTRY_VERIFY2(windowOffScreen().isEmpty(), qPrintable(windowOffScreen()));
        screenshot("history");

        clickTab(4);
        QTRY_VERIFY(middle()->appPage()->isVisible());
        QTRY_COMPARE(window->width(), paneWidth);
        QTRY_VERIFY2(windowOffScreen().isEmpty(), qPrintable(windowOffScreen()));
        screenshot("applications");

        // Back to the conversation through the conversation list.
        clickTab(1);
        QListView *list = middle()->messageList()->listView();
        const QModelIndex row = MessageListController::getInstance()->model()->indexById(kWangFang, 0);
        QVERIFY(row.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row).center());
        QTRY_VERIFY(shownChat());
        QTRY_COMPARE(window->width(), paneWidth);
        QTRY_VERIFY2(windowOffScreen().isEmpty(), qPrintable(windowOffScreen()));
        QVERIFY(!recorder.widths.isEmpty());
        QCOMPARE(QSet<int>(recorder.widths.cbegin(), recorder.widths.cend()), QSet<int> { paneWidth });
    }

    // Under a dark desktop palette the texts the interface draws on its own light faces are
    // drawn in its own dark colours: the typed text, the history button, the side tabs, the tree's
    // rows and the organisation's bar.
    void textShowsOnADarkPalette()
    {
        // The desktop's palette as its theme gives it: the windows of the next session are built
        // under it.
        const QPalette before = QApplication::palette();
        QApplication::setPalette(darkPalette());
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        logInAgain();
        openWangsChat();
        ChatWidget *chat = shownChat();
        QVERIFY(chat);
        QPushButton *records = chat->toolBar()->findChild<QPushButton *>(QStringLiteral("msgRecordBtn"));
        QTest::mouseClick(records, Qt::LeftButton);
        QTRY_VERIFY(chat->tabWidget()->findChild<MsgRecordWidget *>());
        TextInputedWidget *input = chat->toolBar()->inputBox();
        input->setFocus();
        typeText(input, "看得见吗");
        QStringList faults;
        const auto check = [&faults](QWidget *widget, const QRect &part, const QString &name) {
            QApplication::processEvents();
            const QString fault = unreadable(widget, part, name);
            if (!fault.isEmpty())
                faults << fault;
        };
        // The first characters, away from the cursor after the last.
        check(input->viewport(), QRect(0, 0, input->fontMetrics().horizontalAdvance("看得") + 4, input->fontMetrics().height() + 8),
            "typed-text");
        // The history page's title, day and rows.
        auto *history = chat->tabWidget()->findChild<MsgRecordWidget *>();
        QTRY_VERIFY(history->isVisible() && history->list()->count() > 0);
        for (QLabel *label : history->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty() && label->pixmap() == nullptr)
                check(label, label->contentsRect(), QStringLiteral("history-label-%1").arg(label->objectName()));
        }
        check(records, QRect(records->iconSize().width() + 8, 0, records->width() - records->iconSize().width() - 8,
                           records->height()), "history-button");
        QTabBar *tabs = chat->tabWidget()->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect tab = tabs->tabRect(i);
            check(tabs, QRect(tab.left() + 4, tab.top() + 4, tab.width() * 3 / 5, tab.height() - 8),
                QStringLiteral("tab-%1").arg(i));
        }
        input->clear();
        // The line written in the first session, in its bubble.
        RecordsList *rows = chat->recordsList();
        const auto ownLine = [rows]() -> QLabel * {
            for (RecordContentText *bubble : rows->findChildren<RecordContentText *>()) {
                if (bubble->isVisible() && bubble->textLabel()->text() == QStringLiteral("你好"))
                    return bubble->textLabel();
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ownLine(), kWaitMs);
        check(ownLine(), ownLine()->contentsRect(), "own-bubble");

        clickTab(2);
        MyTreeView *tree = middle()->userList()->treeView();
        QTRY_VERIFY(tree->isVisible());
        QString missing;
        const QModelIndex space = MainWindowSteps::openedTreeRow({ "group0" }, kWaitMs, &missing);
        QVERIFY2(space.isValid(), qPrintable(missing));
        QVERIFY(MainWindowSteps::expandTreeRow(space, kWaitMs));
        QTRY_VERIFY(tree->model()->rowCount(MainWindowSteps::groupRow(TreeModel::KeyRole, "group0")) > 0);
        QApplication::processEvents();
        const QModelIndex group = MainWindowSteps::groupRow(TreeModel::KeyRole, "group0");
        for (const QModelIndex &row : { QModelIndex(group), tree->model()->index(0, 0, group), tree->model()->index(0, 0) }) {
            const QRect rect = tree->visualRect(row);
            check(tree->viewport(), QRect(rect.left() + rect.width() / 5, rect.top(), rect.width() / 2, rect.height()),
                QStringLiteral("tree-%1").arg(row.data(TreeModel::KeyRole).toString()));
        }
        for (QPushButton *button : middle()->userList()->manageWidget()->findChildren<QPushButton *>()) {
            if (!button->isVisible())
                continue;
            const int picture = button->icon().isNull() ? 0 : button->iconSize().width() + 6;
            check(button, QRect(picture, 0, button->width() - picture, button->height()), button->objectName());
        }
        screenshot("dark-palette");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // With a larger desktop font the organisation's bar keeps its buttons' whole texts (going
    // into two rows in the column's width), inside the column.
    void largerFontKeepsTheBarsTexts()
    {
        const QFont before = QApplication::font();
        QFont larger = before;
        larger.setPixelSize(20);
        QApplication::setFont(larger);
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        logInAgain();
        clickTab(2);
        QWidget *bar = middle()->userList()->manageWidget();
        QTRY_VERIFY(bar->isVisible());
        const auto cut = [bar] {
            QStringList faults;
            const QRect column(middle()->mapTo(mainWindow(), QPoint(0, 0)), middle()->size());
            for (QPushButton *button : bar->findChildren<QPushButton *>()) {
                if (!button->isVisible())
                    continue;
                const QRect at(button->mapTo(mainWindow(), QPoint(0, 0)), button->size());
                if (button->width() < button->sizeHint().width() || button->height() < button->sizeHint().height()
                    || !column.contains(at))
                    faults << QStringLiteral("%1 %2x%3 (wants %4x%5) at %6,%7, column %8,%9 %10x%11")
                                  .arg(button->text()).arg(button->width()).arg(button->height())
                                  .arg(button->sizeHint().width()).arg(button->sizeHint().height()).arg(at.x()).arg(at.y())
                                  .arg(column.x()).arg(column.y()).arg(column.width()).arg(column.height());
            }
            return faults.join(QStringLiteral("; "));
        };
        QTRY_VERIFY2(cut().isEmpty(), qPrintable(cut()));
        screenshot("larger-font");
        // The next functions on windows of the desktop's own font again.
        QApplication::setFont(before);
        logInAgain();
    }

    // The keyboard closes what it should: Escape the history's calendar, Return 关于 (its one
    // button), as a person presses them on the keyboard.
    void keysCloseTheCalendarAndAbout()
    {
        if (!shownChat())
            openWangsChat();
        ChatWidget *chat = shownChat();
        QVERIFY(chat);
        MsgRecordWidget *history = chat->tabWidget()->findChild<MsgRecordWidget *>();
        if (!history) {
            QTest::mouseClick(chat->toolBar()->findChild<QPushButton *>(QStringLiteral("msgRecordBtn")), Qt::LeftButton);
            QTRY_VERIFY((history = chat->tabWidget()->findChild<MsgRecordWidget *>()) && history->isVisible());
        }
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QTRY_VERIFY(history->calendar() && history->calendar()->isVisible());
        QVERIFY(EkTest::pressKey(0xff1b)); // Escape
        QTRY_VERIFY(!history->calendar());

        MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("关于"));
        QQuickWindow *about = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((about = EkTest::shownWindow("aboutView")) && about->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(about, kWaitMs));
        QVERIFY(EkTest::pressKey(0xff0d)); // Return
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("aboutView"), kWaitMs);
    }

    // 设置, opened from the main window's menu, is transient for the main window on the X server
    // (WM_TRANSIENT_FOR): a tiling window manager floats it over the window that opened it.
    void settingsBelongToTheMainWindow()
    {
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("设置"));
        QQuickWindow *settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = EkTest::shownWindow("settingView")) && settings->isExposed(), kWaitMs);
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(settings->winId()), QStringLiteral("WM_TRANSIENT_FOR") });
        QVERIFY(xprop.waitForFinished(kWaitMs));
        const QString said = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
        const QString owner = QStringLiteral("0x%1").arg(mainWindow()->winId(), 0, 16);
        EntryPointSteps::closeWindow(settings);
        QVERIFY2(said.endsWith(QStringLiteral("# ") + owner), qPrintable(said + QStringLiteral(" (main window ") + owner + ")"));
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("settingView"), kWaitMs);
    }

    // Maximised, the window is the screen's size; restored, it is back on the screen.
    void maximisedFillsTheScreenOnly()
    {
        MainWindow *window = mainWindow();
        const QRect before = window->geometry();
        QTest::mouseClick(window->sysTools()->maxButton(), Qt::LeftButton);
        QTRY_VERIFY(window->isMaximized());
        QTRY_COMPARE(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()), available());
        screenshot("maximised");
        QTest::mouseClick(window->sysTools()->maxButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->isMaximized());
        QTRY_COMPARE(window->geometry(), before);
        QTRY_VERIFY2(windowOffScreen().isEmpty(), qPrintable(windowOffScreen()));
    }
};

EK_TEST_PROGRAM_MAIN(TestWidgetDesktops)

#include "tst_widgetdesktops.moc"
