#pragma once

// Steps in the widget interface's main window: log-in through the log-in window, the left tabs
// and the organisation tree. For tests that run the program's start-up in their own process.

#include "appmanageitemwidget.h"
#include "circlechatwidget.h"
#include "circlelistwidget.h"
#include "circletablemodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "ekimagebutton.h"
#include "entrypointsteps.h"
#include "ektestgui.h"
#include "leftmaincontrol.h"
#include "logincombobox.h"
#include "loginwidget.h"
#include "loginwindow.h"
#include "mainselecttab.h"
#include "maintabitem.h"
#include "mainwindow.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "messagelistwidget.h"
#include "midmaincontrol.h"
#include "mysortmodel.h"
#include "mytreeview.h"
#include "rowkeys.h"
#include "tooltipwindow.h"
#include "treemodel.h"
#include "userlistwidget.h"
#include "windowcontroller.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QList>
#include <QModelIndex>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QString>
#include <QTest>

namespace MainWindowSteps {

inline MainWindow *mainWindow()
{
    return qobject_cast<MainWindow *>(WindowController::getInstance()->getWidgetMainWindow());
}

inline MidMainControl *middle()
{
    return mainWindow()->middleColumn();
}

// Clicks a tab of the left column (2 the organisation, 3 the circles).
inline void clickTab(int tab)
{
    QTest::mouseClick(mainWindow()->leftColumn()->selectTab()->item(tab), Qt::LeftButton);
}

// Logs in through the shown log-in window as a person does; true once the main window is exposed.
inline bool logInThroughTheWindow(const QString &account, const QString &password, int timeoutMs)
{
    auto *login = qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow());
    if (!login || !QTest::qWaitForWindowExposed(login, timeoutMs))
        return false;
    auto *form = login->findChild<LoginWidget *>();
    QLineEdit *accountEdit = form->findChild<LoginComboBox *>()->lineEdit();
    accountEdit->clear();
    QTest::keyClicks(accountEdit, account);
    auto *passwordEdit = form->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    passwordEdit->clear();
    QTest::keyClicks(passwordEdit, password);
    if (!EkTest::clickWidget(form->findChild<EkImageButton *>(QStringLiteral("loginButton"))))
        return false;
    return QTest::qWaitFor([] { return mainWindow() && mainWindow()->isVisible(); }, timeoutMs)
        && QTest::qWaitForWindowExposed(mainWindow(), timeoutMs);
}

// Makes the main window the active one once the log-in window has gone, as a desktop's window
// manager does (the tests' X server has none): a menu popped up while the hidden log-in window
// still held the focus closes when the focus goes.
inline bool activateMainWindow(int timeoutMs)
{
    QWidget *login = WindowController::getInstance()->getWidgetLoginWindow();
    if (login && !QTest::qWaitFor([login] { return !login->isVisible(); }, timeoutMs))
        return false;
    mainWindow()->activateWindow();
    return QTest::qWaitForWindowActive(mainWindow(), timeoutMs);
}

// A click on a button of the main window's left column, by object name.
inline void clickMainButton(const char *name)
{
    auto *button = mainWindow()->findChild<EkImageButton *>(QLatin1String(name));
    QVERIFY2(button && button->isVisible(), name);
    QVERIFY(EntryPointSteps::focusWindowOf(button));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The menu of the main window's "设置" button (the gear), then its entry.
inline void clickSettingsMenuEntry(const QString &text)
{
    clickMainButton("settingbtn");
    QVERIFY2(EntryPointSteps::clickMenuEntry(Core::getInstance()->getSystemTrayIcon()->mainWindowMenu(), text),
        qPrintable(text));
}

// Types text as key presses carrying it (QTest::keyClicks passes Latin-1 only).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// One step down the organisation tree: the child whose role holds that text.
struct TreeStep {
    int role;
    QString text;
};

// A tree row under parent whose role holds that text (in the view's proxy).
inline QModelIndex treeRow(const QModelIndex &parent, int role, const QString &text)
{
    QAbstractItemModel *model = middle()->userList()->proxy();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(role).toString() == text)
            return index;
    }
    return {};
}

// A top-level row of the tree (a group: devices, organisation, customers) whose role holds that text.
inline QModelIndex groupRow(int role, const QString &text)
{
    return treeRow(QModelIndex(), role, text);
}

// The row reached from the organisation group (key "group1") by those steps, found again at every
// call: the tree's rows change as departments open and pages turn, and the groups are built anew
// as the device list comes.
inline QModelIndex rowAt(const QList<TreeStep> &steps)
{
    QModelIndex index = groupRow(TreeModel::KeyRole, QStringLiteral("group1"));
    for (const TreeStep &step : steps) {
        index = treeRow(index, step.role, step.text);
        if (!index.isValid())
            return {};
    }
    return index;
}

// Clicks the row near its left edge, or in its right half (a page row's next-page arrow).
inline void clickTreeRow(const QModelIndex &index, bool rightHalf = false)
{
    MyTreeView *tree = middle()->userList()->treeView();
    tree->scrollTo(index);
    const QRect rect = tree->visualRect(index);
    const QPoint at(rightHalf ? rect.left() + rect.width() * 3 / 4 : rect.left() + 10, rect.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Double-clicks the row as a person does: a click, then the second press of the double click.
inline void doubleClickTreeRow(const QModelIndex &index)
{
    MyTreeView *tree = middle()->userList()->treeView();
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).topLeft() + QPoint(10, 10);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Opens the tree's row at that path of keys from the top ("group0", "cloudDisk"; TreeModel::KeyRole)
// as a click opens it. Every look finds the row again by its keys: a group or department may be
// built anew while it opens (the device list's answer builds 我的空间 again), and a row built anew
// after the click is clicked again. False when it did not show or open in time; missing then says
// which, with the rows that were there.
inline bool openTreeRowAt(const QStringList &path, int timeoutMs, QString *missing)
{
    MyTreeView *tree = middle()->userList()->treeView();
    QModelIndex row;
    QPersistentModelIndex clicked;
    const bool opened = QTest::qWaitFor(
        [&] {
            row = EkTest::rowWithKeys(tree->model(), path, missing);
            if (!row.isValid() || tree->isExpanded(row))
                return row.isValid();
            if (clicked != row) {
                clickTreeRow(row);
                clicked = row;
            }
            return false;
        },
        timeoutMs);
    if (!opened && row.isValid() && missing)
        *missing = QStringLiteral("row %1 did not open; under it: %2")
                       .arg(path.join(QLatin1Char('/')), EkTest::rowsThere(tree->model(), row));
    return opened;
}

// Shows the row's children as a click on the row does, the row found again by its keys while it
// opens; true once they show. A failure prints the rows that were there.
inline bool expandTreeRow(const QModelIndex &index, int timeoutMs)
{
    const QStringList keys = EkTest::rowKeys(index);
    if (!index.isValid() || keys.isEmpty())
        return false;
    QString missing;
    if (openTreeRowAt(keys, timeoutMs, &missing))
        return true;
    qWarning("%s", qPrintable(missing));
    return false;
}

// The tree's row at that path of keys, each row above it opened by openTreeRowAt(). Invalid when a
// row did not show or open in time; missing then says which, with the rows that were there.
inline QModelIndex openedTreeRow(const QStringList &keys, int timeoutMs, QString *missing)
{
    for (int depth = 1; depth < keys.size(); ++depth) {
        if (!openTreeRowAt(keys.mid(0, depth), timeoutMs, missing))
            return QModelIndex();
    }
    QModelIndex row;
    QAbstractItemModel *model = middle()->userList()->treeView()->model();
    QTest::qWaitFor([&] { return (row = EkTest::rowWithKeys(model, keys, missing)).isValid(); }, timeoutMs);
    return row;
}

// Whether the branch area left of a row shows its expand arrow: more than one colour there.
inline bool branchArrowShows(const QModelIndex &index)
{
    MyTreeView *tree = middle()->userList()->treeView();
    tree->scrollTo(index);
    const QRect row = tree->visualRect(index);
    const QImage branch = tree->viewport()->grab(QRect(0, row.top(), row.left(), row.height())).toImage();
    for (int y = 0; y < branch.height(); ++y)
        for (int x = 0; x < branch.width(); ++x)
            if (branch.pixel(x, y) != branch.pixel(0, 0))
                return true;
    return false;
}

// A right click on a row of a list or tree, as the mouse makes it: the view's context menu event.
inline void rightClickRow(QAbstractItemView *view, const QModelIndex &index)
{
    // While the window takes the focus the model may be built again, and the row's texts change
    // with each message, presence or count: the row is found again by its keys.
    const QStringList keys = EkTest::rowKeys(index);
    QVERIFY2(!keys.isEmpty(), "the row has no key");
    QVERIFY(EntryPointSteps::focusWindowOf(view));
    QModelIndex row;
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((row = EkTest::rowWithKeys(view->model(), keys, &missing)).isValid(),
        qPrintable(missing), 20000);
    view->scrollTo(row);
    const QPoint at = view->visualRect(row).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &rightClick);
}

// A right click on a row of the tree: the tree pops up the row's menu (Core::lastMenu()).
inline void rightClickTreeRow(const QModelIndex &index)
{
    rightClickRow(middle()->userList()->treeView(), index);
}

// A right click on a row of the 消息 list: the list pops up the row's menu (lastMenu()).
inline void rightClickConversation(const QModelIndex &index)
{
    rightClickRow(middle()->messageList()->listView(), index);
}

// The pane of a circle opened from the circle tab's list by a click on its row; null when the row
// did not show in time.
inline CircleChatWidget *openCirclePane(const QString &circleId, int timeoutMs)
{
    clickTab(3);
    QListView *list = middle()->circleList()->listView();
    const auto circleRow = [list, circleId] {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data(CircleTableModel::CircleIdRole).toString() == circleId)
                return list->model()->index(row, 0);
        }
        return QModelIndex();
    };
    if (!QTest::qWaitFor([&circleRow] { return circleRow().isValid(); }, timeoutMs))
        return nullptr;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(circleRow()).center());
    auto *pane = qobject_cast<CircleChatWidget *>(mainWindow()->rightStack()->currentWidget());
    return pane && pane->circleId() == circleId ? pane : nullptr;
}

// The tile of the application page with that caption, once the home page shows it.
inline AppManageItemWidget *appTile(const QString &caption)
{
    for (auto *tile : mainWindow()->findChildren<AppManageItemWidget *>()) {
        if (tile->hasApplication() && tile->caption() == caption && tile->isVisible())
            return tile;
    }
    return nullptr;
}

// The application tab, then the tile (tiles open on the press); false when it did not show.
inline bool clickAppTile(const QString &caption, int timeoutMs)
{
    clickTab(MainSelectTab::Tab_Application);
    if (!QTest::qWaitFor([caption] { return appTile(caption) != nullptr; }, timeoutMs))
        return false;
    QTest::mouseClick(appTile(caption), Qt::LeftButton);
    return true;
}

// The tray icon's own window, once the desktop has a tray: Qt's embedded icon widget.
inline QWidget *trayIconWidget()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    }
    return nullptr;
}

// The tray's pop-up of unread entries, shown as the tray's hover shows it; null when none is made.
inline ToolTipWindow *showTrayPopup(int timeoutMs)
{
    auto *popup = qobject_cast<ToolTipWindow *>(WindowController::getInstance()->getWidgetTooltipWindow());
    if (!popup)
        return nullptr;
    MessageListModel *unread = MessageListController::getInstance()->unReadModel();
    unread->refresh();
    popup->setFixedHeight(CSystemTrayIcon::tooltipHeight(unread->rowCount()));
    Core::getInstance()->getSystemTrayIcon()->setWidgetTooltipWindowGeometry(popup);
    // The cursor rests on the pop-up, as a person's does who uses it: anywhere else, off the tray
    // icon too, the tray's next hover check hides it, under load before it is exposed.
    QCursor::setPos(popup->geometry().center());
    popup->show();
    return QTest::qWaitForWindowExposed(popup, timeoutMs) ? popup : nullptr;
}

// Answers the next modal message box with that button, once it is shown; a file dialog shown
// first is left to its own step.
inline void answerNextQuestion(QMessageBox::StandardButton button, QDeadlineTimer deadline = QDeadlineTimer(20000))
{
    QTimer::singleShot(0, [button, deadline] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || qobject_cast<QFileDialog *>(box)) {
            // A question that never came is not answered later, in another step.
            if (!deadline.hasExpired())
                answerNextQuestion(button, deadline);
            return;
        }
        const QString caption = button == QMessageBox::Ok ? QStringLiteral("确定") : QStringLiteral("取消");
        for (QPushButton *candidate : box->findChildren<QPushButton *>()) {
            if (candidate->text() == caption) {
                QTest::mouseClick(candidate, Qt::LeftButton);
                return;
            }
        }
    });
}

} // namespace MainWindowSteps
