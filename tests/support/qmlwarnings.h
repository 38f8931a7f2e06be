#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace EkTest {

// A warning the QML engine printed: a script error (TypeError, ReferenceError), a binding loop, a
// delegate model's complaint or anything else reported from a .qml file.
bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &text);

// QTest::qExec, except that a QML warning printed while a test function runs fails that function,
// and one printed outside any test function (between functions, on another thread) fails the run.
int execFailingOnQmlWarnings(QObject *testObject, int argc, char *argv[]);

} // namespace EkTest
