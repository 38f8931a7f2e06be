/*
 * Runs one named call in a thread of its own. The constructor only stores the target, method name
 * and argument descriptors; run() makes the call, and the destructor frees the argument values
 * when the task owns them. Without ownership, the caller must keep the values alive until the call
 * is over.
 */
#include "ekasynctask.h"

#include "eklog.h"

#include <QByteArray>
#include <QMetaObject>
#include <QMetaType>

EKSDK_BEGIN_NAMESPACE

EkAsyncTask::EkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                         QGenericReturnArgument ret, QGenericArgument a1, QGenericArgument a2,
                         QGenericArgument a3, QGenericArgument a4, QGenericArgument a5)
    : m_target(target)
    , m_method(method)
    , m_ret(ret)
    , m_args{a1, a2, a3, a4, a5}
    , m_ownsArguments(ownsArguments)
{
}

EkAsyncTask::~EkAsyncTask()
{
    // Independent of run(): owned values are freed even if the task was never started.
    if (m_ownsArguments)
        destroyOwnedArguments();
}

void EkAsyncTask::destroyOwnedArguments()
{
    for (const QGenericArgument &arg : m_args) {
        // An argument left at its default has no name, so unused slots are passed over.
        if (!arg.name())
            continue;
        const QByteArray typeName(arg.name());
        const int type = QMetaType::type(typeName);
        if (type == QMetaType::UnknownType) {
            EkLog_Warning(QStringLiteral("eksdk"),
                          QStringLiteral("EkAsyncTask: cannot destroy an argument of unregistered type %1")
                              .arg(QString::fromLatin1(typeName)));
            continue;
        }
        QMetaType::destroy(type, arg.data());
    }
}

void EkAsyncTask::run()
{
    // Held in a local so that constData() stays valid for the whole call.
    const QByteArray name = m_method.toLocal8Bit();
    // Direct: the method runs here, in the task thread, not in the target's own thread.
    const bool invoked = QMetaObject::invokeMethod(m_target, name.constData(), Qt::DirectConnection, m_ret,
                                                   m_args[0], m_args[1], m_args[2], m_args[3], m_args[4]);
    // A failed look-up is only logged; run() still returns, so finished() is emitted as after a
    // successful call.
    if (!invoked)
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("EkAsyncTask: %1 was not invoked").arg(m_method));
}

EKSDK_END_NAMESPACE
