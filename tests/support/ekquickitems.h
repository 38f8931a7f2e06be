#pragma once

#include "ektest.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Reaching the items of a QML window in a window test: by object name in the visual tree
// (delegates included), clicked with the mouse, and the window saved as a screenshot.
namespace EkTest {

inline QQuickItem *findItem(QQuickItem *parent, const QString &name)
{
    for (QQuickItem *child : parent->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

inline QQuickItem *windowItem(QQuickWindow *window, const QString &name)
{
    return window ? findItem(window->contentItem(), name) : nullptr;
}

// False when the control is missing or hidden.
inline bool clickItem(
    QQuickWindow *window, QQuickItem *control, Qt::MouseButton button = Qt::LeftButton, bool twice = false)
{
    if (!window || !control || !control->isVisible())
        return false;
    const QPoint centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint();
    if (twice)
        QTest::mouseDClick(window, button, Qt::NoModifier, centre);
    else
        QTest::mouseClick(window, button, Qt::NoModifier, centre);
    return true;
}

// Saves the window under the screenshot folder; false when it could not be saved.
inline bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString path = screenshotPath(name);
    if (!window || !window->grabWindow().save(path))
        return false;
    qInfo("screenshot: %s", qPrintable(path));
    return true;
}

} // namespace EkTest
