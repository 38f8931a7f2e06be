#pragma once

#include "eksdk_global.h"

#include <QGenericArgument>
#include <QGenericReturnArgument>
#include <QObject>
#include <QString>
#include <QThread>

EKSDK_BEGIN_NAMESPACE

// A thread that makes one call of a named method of target, in the thread itself, and ends.
//
// Arguments are Q_ARG values (a pointer and a type name); the return value, if wanted, goes to the
// caller's storage named by Q_RETURN_ARG, which must outlive the task and is never destroyed here.
// With ownsArguments true the task owns the argument values: each must be a heap object of the
// named type, and is destroyed and freed through the meta-type system when the task is deleted.
// Owned values must therefore be of a type the meta-type system knows by that name (built in, or
// registered with qRegisterMetaType); a value of an unknown type cannot be freed and is reported.
//
// The target's method runs in this thread while the target lives elsewhere: it must be safe to
// call from there. Use the inherited finished() to learn that the call is over.
class EKSDK_EXPORT EkAsyncTask : public QThread
{
    Q_OBJECT

public:
    EkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                QGenericReturnArgument ret = QGenericReturnArgument(),
                QGenericArgument a1 = QGenericArgument(), QGenericArgument a2 = QGenericArgument(),
                QGenericArgument a3 = QGenericArgument(), QGenericArgument a4 = QGenericArgument(),
                QGenericArgument a5 = QGenericArgument());
    ~EkAsyncTask() override;

protected:
    void run() override;

private:
    static constexpr int ArgumentCount = 5;

    void destroyOwnedArguments();

    QObject *m_target;
    QString m_method;
    QGenericReturnArgument m_ret;
    QGenericArgument m_args[ArgumentCount];
    bool m_ownsArguments;
};

EKSDK_END_NAMESPACE
