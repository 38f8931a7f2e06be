/*
 * Turns QML warnings into test failures by chaining a message handler onto the one already
 * installed. A warning on the main thread during a test function fails that function; others are
 * only counted, and the count fails the run at its end.
 */
#include "qmlwarnings.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <cstdio>

namespace {

QtMessageHandler testLibHandler = nullptr;
// Atomic because messages may arrive on several threads at once.
QAtomicInt warningsOutsideTests;

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void failOnQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Forwarded first, so the text is still logged whatever is decided below.
    if (testLibHandler)
        testLibHandler(type, context, text);
    if (!EkTest::isQmlWarning(type, context, text))
        return;
    if (onMainThread() && QTest::currentTestFunction()) {
        const QByteArray message = "QML warning: " + text.toUtf8();
        QTest::qFail(message.constData(), context.file ? context.file : "qml", context.line);
        return;
    }
    warningsOutsideTests.ref();
}

} // namespace

namespace EkTest {

bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Keeps console.log from a .qml file from counting as a warning.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    if (QLatin1String(context.file ? context.file : "").endsWith(QLatin1String(".qml")))
        return true;
    static const char *const signs[] = { "TypeError:", "ReferenceError:", "Binding loop detected", "DelegateModel::" };
    for (const char *sign : signs) {
        if (text.contains(QLatin1String(sign)))
            return true;
    }
    return false;
}

int execFailingOnQmlWarnings(QObject *testObject, int argc, char *argv[])
{
    QTest::qInit(testObject, argc, argv);
    // After qInit, which installs Qt Test's own handler; installed earlier, this one would be
    // replaced.
    testLibHandler = qInstallMessageHandler(failOnQmlWarning);
    int result = QTest::qRun();
    qInstallMessageHandler(testLibHandler);
    testLibHandler = nullptr;
    QTest::qCleanup();
    const int outside = warningsOutsideTests.fetchAndStoreRelaxed(0);
    if (outside > 0) {
        std::fprintf(stderr, "FAIL: %d QML warning(s) printed outside a test function\n", outside);
        // Keeps a larger failure count: 0 becomes 1, 3 stays 3.
        result = qMax(result, 1);
    }
    return result;
}

} // namespace EkTest
