#pragma once

// The doors of the QML interface that several window tests walk through: from the logged-in main
// view to the organisation tree, the applications, the chat with 王芳 and the chat of a circle.

#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "programsteps.h"

#include <QJSValue>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

namespace QmlDoorSteps {

const int kDoorWaitMs = 20000;

inline QQuickWindow *mainView()
{
    return ProgramSteps::qmlMainWindow();
}

// The visible rows of a window's conversation list (the main view's, the tray pop-up's), by
// object name "conversation_<key>": a colleague's account number, "circle" and a circle's id, the
// kind of a notice row. Their captions, contents and badges change with every message; the key
// does not.
inline QList<QQuickItem *> conversationRowsOf(QQuickWindow *window)
{
    QList<QQuickItem *> rows;
    QList<QQuickItem *> pending;
    if (window)
        pending << window->contentItem();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName().startsWith(QLatin1String("conversation_")) && item->isVisible())
            rows << item;
        pending += item->childItems();
    }
    return rows;
}

// The row with that key; null while none shows.
inline QQuickItem *conversationRowIn(QQuickWindow *window, const QString &key)
{
    for (QQuickItem *row : conversationRowsOf(window)) {
        if (row->objectName() == QStringLiteral("conversation_") + key)
            return row;
    }
    return nullptr;
}

// The rows shown, as a failure reads them: "key (caption)", in the list's order.
inline QString conversationRowsShown(QQuickWindow *window)
{
    QStringList rows;
    for (QQuickItem *row : conversationRowsOf(window)) {
        QQuickItem *caption = EkTest::findItem(row, QStringLiteral("caption"));
        rows << row->objectName().mid(int(qstrlen("conversation_"))) + QStringLiteral(" (")
                + (caption ? caption->property("text").toString() : QString()) + QLatin1Char(')');
    }
    return rows.isEmpty() ? QStringLiteral("no rows") : rows.join(QStringLiteral(", "));
}

// The main view's conversation row with that key; null while none shows.
inline QQuickItem *conversationRow(const QString &key)
{
    return conversationRowIn(mainView(), key);
}

// Clicks the named items of the main view in turn, each once it shows.
inline void clickInMainView(const QStringList &names)
{
    for (const QString &name : names) {
        QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(mainView(), name), qPrintable(name), kDoorWaitMs);
        EkTest::click(mainView(), name);
        if (QTest::currentTestFailed())
            return;
    }
}

// An entry of the main view's "菜单 ▾": " 设 置", " 注 销" or " 退 出", the tray's small menu; false
// when the menu or the entry did not show.
inline bool clickMainMenuEntry(const QString &entry)
{
    return EntryPointSteps::clickModalMenuEntry([] { clickInMainView({ QStringLiteral("mainMenuButton") }); }, entry,
        kDoorWaitMs);
}

// An application's tile on the 应用 tab.
inline void clickAppTile(const QString &caption)
{
    clickInMainView({ QStringLiteral("appTab"), QStringLiteral("appTile_") + caption });
}

// Waits for the named window to show; null when it does not in time.
inline QQuickWindow *waitForShownWindow(const QString &name)
{
    QQuickWindow *found = nullptr;
    return QTest::qWaitFor([&] { return (found = EkTest::shownWindow(name)) && found->isExposed(); }, kDoorWaitMs)
        ? found
        : nullptr;
}

// Waits for a window of that name other than those known to show; null when none does in time.
inline QQuickWindow *waitForOtherWindow(const QString &name, const QList<QQuickWindow *> &known)
{
    QQuickWindow *found = nullptr;
    return QTest::qWaitFor(
               [&] { return (found = EkTest::shownWindowBesides(name, known)) && found->isExposed(); }, kDoorWaitMs)
        ? found
        : nullptr;
}

// A click on the named button of the window (made active first); the window it opens, or null
// when either does not show.
inline QQuickWindow *openFrom(QQuickWindow *window, const QString &button, const QString &opened)
{
    if (!window || !EkTest::activateWindow(window, kDoorWaitMs) || !EkTest::clickNamed(window, button))
        return nullptr;
    return waitForShownWindow(opened);
}

// The recipient picker of a new organisation notification: 应用, 组织通知, its new notification
// (the empty page's button or the list's), "添加"; null when it does not show.
inline QQuickWindow *notificationRecipientPicker()
{
    clickAppTile(QStringLiteral("组织通知"));
    QQuickWindow *view = waitForShownWindow(QStringLiteral("notificationView"));
    if (!view || !QTest::qWaitFor([&] {
            return EkTest::itemShown(view, QStringLiteral("defaultPageButton"))
                || EkTest::itemShown(view, QStringLiteral("newNotificationButton"));
        }, kDoorWaitMs))
        return nullptr;
    EkTest::clickNamed(view,
        EkTest::itemShown(view, QStringLiteral("defaultPageButton")) ? QStringLiteral("defaultPageButton")
                                                                     : QStringLiteral("newNotificationButton"));
    QQuickWindow *editor = waitForShownWindow(QStringLiteral("newNotification"));
    if (!editor || !EkTest::clickNamed(editor, QStringLiteral("addNotificationRecipient")))
        return nullptr;
    return waitForShownWindow(QStringLiteral("notificationRecipientFarm"));
}

// The colleagues chosen in a colleague picker, by account number.
inline QSet<QString> pickerChosen(QQuickWindow *picker)
{
    QSet<QString> ekids;
    QObject *model = picker ? picker->property("selectmodel").value<QObject *>() : nullptr;
    const int count = model ? model->property("count").toInt() : 0;
    for (int i = 0; i < count; ++i) {
        QJSValue entry;
        QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, i));
        ekids << entry.property(QStringLiteral("contactekid")).toString();
    }
    return ekids;
}

// The level of a selection tree (the colleague picker's, the group-sending window's) under the
// departments named in turn from the top, as a person opens them; false when a row did not show.
inline bool showSelectionLevel(QQuickWindow *window, const QStringList &deptnos)
{
    for (int up = 0; up < 8 && EkTest::itemShown(window, QStringLiteral("selectBack")); ++up) {
        if (!EkTest::clickNamed(window, QStringLiteral("selectBack")))
            return false;
    }
    for (const QString &deptno : deptnos) {
        const QString row = QStringLiteral("selectDept_") + deptno;
        if (!QTest::qWaitFor([&] { return EkTest::itemShown(window, row); }, kDoorWaitMs)
            || !EkTest::clickNamed(window, row))
            return false;
    }
    return !EkTest::itemShown(window, QStringLiteral("selectBack")) == deptnos.isEmpty();
}

// Whether a row of a selection tree ("selectRow_<ekid>", "selectDept_<deptno>") shows ticked.
inline bool selectionTicked(QQuickWindow *window, const QString &row)
{
    QQuickItem *tick = EkTest::findItem(EkTest::windowItem(window, row), QStringLiteral("selectTick"));
    return tick && tick->property("checked").toBool();
}

// The organisation tab at its first level, where "我的云盘" and "我的客户" stand.
inline void showOrgTop()
{
    clickInMainView({ "orgTab" });
    while (EkTest::itemShown(mainView(), "treeBack") && !QTest::currentTestFailed())
        EkTest::click(mainView(), "treeBack");
}

// A right click on the organisation tab's first level below its rows: the organisation's own menu.
inline void rightClickBelowOrgRows()
{
    showOrgTop();
    QQuickItem *area = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((area = EkTest::windowItem(mainView(), "treeOrgArea")) && area->isVisible(), kDoorWaitMs);
    EkTest::waitForLayout(mainView());
    const QPoint below = area->mapToScene(QPointF(area->width() / 2, area->height() - 6)).toPoint();
    QTest::mouseClick(mainView(), Qt::RightButton, Qt::NoModifier, below);
}

// The chat window with 王芳, opened by a double click on her in the directory tree when it is not
// shown yet; null when it does not show.
inline QQuickWindow *chatWithWangFang()
{
    const QString chat = QStringLiteral("chatView_10002");
    if (QQuickWindow *open = EkTest::shownWindow(chat))
        return open;
    QQuickWindow *main = mainView();
    if (!EkTest::itemShown(main, "treeRow_10002")) {
        showOrgTop();
        for (const char *dept : { "treeRow_dept2", "treeRow_dept4" }) {
            if (!QTest::qWaitFor([&] { return EkTest::itemShown(main, dept) || EkTest::itemShown(main, "treeRow_10002"); },
                    kDoorWaitMs))
                return nullptr;
            if (!EkTest::itemShown(main, "treeRow_10002"))
                EkTest::click(main, dept);
        }
    }
    if (!QTest::qWaitFor([&] { return EkTest::itemShown(main, "treeRow_10002"); }, kDoorWaitMs)
        || !EkTest::clickNamed(main, "treeRow_10002", Qt::LeftButton, true))
        return nullptr;
    QQuickWindow *open = nullptr;
    if (!QTest::qWaitFor([&] { return (open = EkTest::shownWindow(chat)) && open->isExposed(); }, kDoorWaitMs))
        return nullptr;
    return open;
}

// Clicks the named item of the chat window with 王芳.
inline void clickInChat(const char *name)
{
    QQuickWindow *chat = chatWithWangFang();
    QVERIFY2(chat, "no chat window with 王芳");
    QVERIFY(EkTest::activateWindow(chat, kDoorWaitMs));
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(chat, name), name, kDoorWaitMs);
    EkTest::click(chat, name);
}

// Clicks the named item of a circle's chat window, opened from the circle tab by a double click
// on its row.
inline void clickInCircleChat(const QString &circleId, const char *name)
{
    clickInMainView({ "circleTab" });
    const QString row = "orgCircle_" + circleId;
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(mainView(), row), qPrintable(row), kDoorWaitMs);
    QVERIFY(EkTest::clickNamed(mainView(), row, Qt::LeftButton, true));
    QQuickWindow *chat = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((chat = EkTest::shownWindow("circleChatView")), kDoorWaitMs);
    QVERIFY(EkTest::activateWindow(chat, kDoorWaitMs));
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(chat, name), name, kDoorWaitMs);
    EkTest::click(chat, name);
}

} // namespace QmlDoorSteps
