#pragma once

// The right-click menus of a QML chat window's input box and capture button (both Core's),
// clicked as a person would; each step checks what the entry did.

#include "entrypointsteps.h"
#include "utils.h"

#include <QClipboard>
#include <QGuiApplication>

namespace InputMenuSteps {

// 全选 selects the typed text, 复制 copies it, 剪切 moves it to the clipboard, 粘贴 brings it back.
inline void editThroughTheMenu(QQuickWindow *window, const QString &inputName, int timeoutMs)
{
    using namespace EntryPointSteps;
    const QString typed = QStringLiteral("剪下来再贴回去");
    QQuickItem *input = EkTest::windowItem(window, inputName);
    QVERIFY(input);
    QVERIFY(EkTest::activateWindow(window, timeoutMs));
    QVERIFY(EkTest::retypeText(window, inputName, typed, timeoutMs));
    QGuiApplication::clipboard()->setText(QStringLiteral("板上的字"));
    QVERIFY(EkTest::clickItem(window, input, Qt::RightButton));
    QCOMPARE(menuCaptions(poppedUpMenu()), (QStringList { "[复制]", "[剪切]", "粘贴", "-", "全选" }));
    QVERIFY(clickPoppedUpEntry(QStringLiteral("全选")));
    QTRY_COMPARE(input->property("selectedText").toString(), typed);
    QVERIFY(EkTest::saveScreenshot(window, window->objectName() + "-input-selected.png"));

    QVERIFY(EkTest::clickItem(window, input, Qt::RightButton));
    QCOMPARE(menuCaptions(poppedUpMenu()), (QStringList { "复制", "剪切", "粘贴", "-", "全选" }));
    QVERIFY(poppedUpMenu()->grab().save(EkTest::screenshotPath(window->objectName() + "-input-menu.png")));
    QVERIFY(clickPoppedUpEntry(QStringLiteral("复制")));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), typed);
    QCOMPARE(input->property("text").toString(), typed);

    QGuiApplication::clipboard()->setText(QStringLiteral("板上的字"));
    QVERIFY(EkTest::clickItem(window, input, Qt::RightButton));
    QVERIFY(clickPoppedUpEntry(QStringLiteral("剪切")));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), typed);
    QCOMPARE(input->property("text").toString(), QString());

    QVERIFY(EkTest::clickItem(window, input, Qt::RightButton));
    QCOMPARE(menuCaptions(poppedUpMenu()), (QStringList { "[复制]", "[剪切]", "粘贴", "-", "[全选]" }));
    QVERIFY(clickPoppedUpEntry(QStringLiteral("粘贴")));
    QTRY_COMPARE(input->property("text").toString(), typed);
    input->setProperty("text", QString());
    QGuiApplication::clipboard()->clear();
}

// "截图时隐藏当前窗口" turns chat/hideWhenShot over each time, its tick showing what is stored.
inline void hideWhenShotTogglesThroughTheMenu(QQuickWindow *window, int timeoutMs)
{
    using namespace EntryPointSteps;
    const auto stored = [] { return Utils::getInstance()->readConfig("hideWhenShot", "chat").toString(); };
    QVERIFY(EkTest::activateWindow(window, timeoutMs));
    for (int round = 0; round < 2; ++round) {
        const bool hidden = stored() == QLatin1String("true");
        QVERIFY(EkTest::clickNamed(window, "screenshotButton", Qt::RightButton));
        QMenu *menu = poppedUpMenu();
        QCOMPARE(menuCaptions(menu), (QStringList { "屏幕截图Alt+A", "截图时隐藏当前窗口" }));
        QCOMPARE(menuEntry(menu, QStringLiteral("截图时隐藏当前窗口"))->isChecked(), hidden);
        QVERIFY(clickPoppedUpEntry(QStringLiteral("截图时隐藏当前窗口")));
        QTRY_COMPARE(stored(), QString(hidden ? "false" : "true"));
    }
}

} // namespace InputMenuSteps
