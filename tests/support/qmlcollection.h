#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQmlEngine>

// Calls a controller's method from script, as a view does, drops the answer, runs the script
// engine's garbage collection, ends the engine as a closing window's engine ends, and runs the
// deletions asked for; true when the object the method returned is still there (the controller
// keeps it), false when the engine took it with it or nothing was returned.
inline bool survivesScriptCollection(QObject *controller, const QString &method)
{
    QPointer<QObject> returned;
    {
        QQmlEngine engine;
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
        engine.globalObject().setProperty(QStringLiteral("controller"), engine.newQObject(controller));
        const QJSValue answer
            = engine.evaluate(QStringLiteral("(function () { return controller.%1(); })()").arg(method));
        returned = answer.toQObject();
        if (!returned)
            return false;
        engine.collectGarbage();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !returned.isNull();
}
