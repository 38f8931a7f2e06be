#pragma once

#include "testscene.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>

namespace EkTest {

// The windows shown, the one with the focus, an open menu or dialog: what a person would have seen.
inline QString shownWindowsText()
{
    QStringList lines;
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (!top->isVisible())
            continue;
        const QRect place = top->geometry();
        QString name = top->objectName();
        if (auto *widget = QWidget::find(top->winId()); widget && name.isEmpty())
            name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
        lines << QStringLiteral("%1 \"%2\" %3x%4+%5+%6%7%8")
                     .arg(name.isEmpty() ? QString::fromLatin1(top->metaObject()->className()) : name, top->title())
                     .arg(place.width())
                     .arg(place.height())
                     .arg(place.x())
                     .arg(place.y())
                     .arg(top->isExposed() ? QString() : QStringLiteral(" not exposed"))
                     .arg(top == QGuiApplication::focusWindow() ? QStringLiteral(" (focus)") : QString());
    }
    if (QWidget *popup = QApplication::activePopupWidget())
        lines << QStringLiteral("open pop-up: %1").arg(QString::fromLatin1(popup->metaObject()->className()));
    if (QWidget *modal = QApplication::activeModalWidget())
        lines << QStringLiteral("modal: %1 \"%2\"").arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle());
    return lines.isEmpty() ? QStringLiteral("(no window shown)") : lines.join(QLatin1Char('\n'));
}

// Closes what a failed step may have left open on top: menus and modal dialogs.
inline void closeMenusAndDialogs()
{
    for (int guard = 0; guard < 20; ++guard) {
        QWidget *open = QApplication::activePopupWidget();
        if (!open)
            open = QApplication::activeModalWidget();
        if (!open)
            break;
        open->close();
        QCoreApplication::processEvents();
    }
}

// The windows part of a window test's scene: the windows shown after the last test function that
// passed; a failed one's menus, dialogs and other windows are closed.
inline ScenePart windowScenePart()
{
    // Empty before the first test function passed: then only menus and dialogs are closed.
    auto shown = std::make_shared<std::optional<QList<QPointer<QWindow>>>>();
    const auto note = [shown] {
        shown->emplace();
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            if (top->isVisible())
                (*shown)->append(top);
        }
    };
    const auto restore = [shown] {
        closeMenusAndDialogs();
        if (!shown->has_value())
            return;
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            if (top->isVisible() && !(*shown)->contains(top))
                top->close();
        }
    };
    return { QStringLiteral("windows"), shownWindowsText, restore, note };
}

} // namespace EkTest
