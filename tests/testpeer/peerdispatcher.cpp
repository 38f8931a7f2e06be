/*
 * Turns one JSON request into one JSON reply. handleLine() parses the text and handle() looks for
 * a function under the whole call name before it splits the name into object and method. invoke()
 * then walks the object's meta-object and lets invokeMethod() try the overloads whose argument
 * count fits. One error string is passed by reference through these steps, and when it is not
 * empty at the end it replaces the result. Objects are held by weak pointers, so a call to one
 * that has been deleted is answered as an unknown call.
 */
#include "peerdispatcher.h"

#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <set>

namespace {

// The invoke() call in invokeMethod() spells out arguments[0] to arguments[9], so this number and
// that list have to change together.
const int kMaxArguments = 10;

// Values of meta types made for one call; destroyed with it.
class CallValues
{
public:
    CallValues() = default;
    // A copy would hold the same pointers and destroy each value a second time.
    CallValues(const CallValues &) = delete;
    CallValues &operator=(const CallValues &) = delete;
    ~CallValues()
    {
        for (const auto &value : m_values)
            QMetaType::destroy(value.first, value.second);
    }

    void *create(int type)
    {
        // The value stays owned by this object: the pointer is good until the CallValues goes out
        // of scope, on whichever return path that happens.
        void *value = QMetaType::create(type);
        m_values.append({ type, value });
        return value;
    }

private:
    QVector<QPair<int, void *>> m_values;
};

bool isCallable(const QMetaMethod &method)
{
    // Signals are public members in Qt 5 and later, so without the check of the method type a
    // request could emit one.
    return method.access() == QMetaMethod::Public
        && (method.methodType() == QMetaMethod::Method || method.methodType() == QMetaMethod::Slot);
}

QString compact(const QJsonValue &value)
{
    // A QJsonDocument takes an array or an object but no bare value, so the value is wrapped and
    // the brackets are cut off again: 5 becomes [5], then 5.
    const QJsonDocument document(QJsonArray { value });
    const QByteArray text = document.toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

} // namespace

// m_converters is declared before m_relay and so is already built when the relay receives it.
PeerDispatcher::PeerDispatcher(PeerSignalRelay::Sink signalSink)
    : m_relay(m_converters, std::move(signalSink))
{
}

void PeerDispatcher::registerObject(const QString &name, QObject *object)
{
    m_objects.insert(name, object);
    m_relay.watch(name, object);
}

void PeerDispatcher::registerFunction(const QString &name, Function function)
{
    m_functions.insert(name, std::move(function));
}

bool PeerDispatcher::expectArguments(const QJsonArray &args, int count, QString &error)
{
    if (args.size() == count)
        return true;
    error = QStringLiteral("takes %1 arguments, not %2").arg(count).arg(args.size());
    return false;
}

QJsonObject PeerDispatcher::handleLine(const QByteArray &line) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // Broken text gives a null document and parseError tells why. Valid JSON such as [1] leaves no
    // parse error, so it needs a reason of its own.
    if (!document.isObject()) {
        const QString reason = document.isNull() ? parseError.errorString() : QStringLiteral("not an object");
        return { { QStringLiteral("error"), QStringLiteral("bad request: %1").arg(reason) } };
    }
    return handle(document.object());
}

QJsonObject PeerDispatcher::handle(const QJsonObject &request) const
{
    // The id goes back as it came, whatever its JSON type. A request without one gets a reply
    // without one, because inserting an undefined value adds no member.
    QJsonObject reply { { QStringLiteral("id"), request.value(QStringLiteral("id")) } };
    const QString call = request.value(QStringLiteral("call")).toString();
    const QJsonValue argsValue = request.value(QStringLiteral("args"));
    QString error;
    QJsonValue result;

    if (call.isEmpty()) {
        error = QStringLiteral("bad request: no call");
    } else if (!argsValue.isUndefined() && !argsValue.isArray()) {
        error = QStringLiteral("bad request: args is not an array");
    } else if (m_functions.contains(call)) {
        result = m_functions.value(call)(argsValue.toArray(), error);
        if (!error.isEmpty())
            error = call + QStringLiteral(": ") + error;
    } else {
        // The last dot separates the method, so "A.b.c" means method c of the object "A.b". The
        // test for dot > 0 below rules out both a name without a dot (-1) and one that starts with
        // it (0).
        const int dot = call.lastIndexOf(QLatin1Char('.'));
        const QString objectName = call.left(dot);
        QObject *object = dot > 0 ? m_objects.value(objectName).data() : nullptr;
        if (object)
            result = invoke(objectName, object, call.mid(dot + 1), argsValue.toArray(), error);
        else
            error = QStringLiteral("unknown call: %1").arg(call);
    }

    // An undefined value would not be inserted and the reply would have neither result nor error,
    // so it is sent as null.
    if (!error.isEmpty())
        reply.insert(QStringLiteral("error"), error);
    else
        reply.insert(QStringLiteral("result"), result.isUndefined() ? QJsonValue() : result);
    return reply;
}

QJsonValue PeerDispatcher::invoke(
    const QString &objectName, QObject *object, const QString &methodName, const QJsonArray &args, QString &error) const
{
    const QString callName = objectName + QLatin1Char('.') + methodName;
    const QMetaObject *meta = object->metaObject();
    const QByteArray name = methodName.toLatin1();
    // A set, so that the counts in the error text come sorted and without duplicates. One method
    // can give several counts, since moc lists a method with default arguments once for each way
    // to call it.
    std::set<int> arities;
    QString firstError;
    // Counting from 0 includes the inherited methods, those of the base classes first.
    for (int index = 0; index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        if (!isCallable(method) || method.name() != name)
            continue;
        // Noted before the count is compared, so that a call with the wrong number of arguments
        // can be told which numbers fit.
        arities.insert(method.parameterCount());
        if (method.parameterCount() != args.size())
            continue;
        QJsonValue result;
        QString methodError;
        if (invokeMethod(object, method, callName, args, result, methodError))
            return result;
        // An overload that fails does not end the search. The first failure is kept for the case
        // that no later overload succeeds.
        if (firstError.isEmpty())
            firstError = methodError;
    }

    if (arities.empty()) {
        error = QStringLiteral("unknown method: %1").arg(callName);
    } else if (firstError.isEmpty()) {
        QStringList counts;
        for (int arity : arities)
            counts.append(QString::number(arity));
        error = QStringLiteral("%1 takes %2 arguments, not %3")
                    .arg(callName, counts.join(QStringLiteral(" or ")))
                    .arg(args.size());
    } else {
        error = firstError;
    }
    return QJsonValue();
}

bool PeerDispatcher::invokeMethod(QObject *object, const QMetaMethod &method, const QString &callName,
    const QJsonArray &args, QJsonValue &result, QString &error) const
{
    if (args.size() > kMaxArguments) {
        error = QStringLiteral("%1: more than %2 arguments").arg(callName).arg(kMaxArguments);
        return false;
    }
    // QGenericArgument stores bare pointers to the type name and the value, so values and
    // typeNames must both live until the call below has returned.
    CallValues values;
    const QList<QByteArray> typeNames = method.parameterTypes();
    // Entries past the given arguments stay empty, which is how QMetaMethod::invoke() finds the
    // end of the list.
    QGenericArgument arguments[kMaxArguments];
    for (int i = 0; i < args.size(); ++i) {
        const int type = method.parameterType(i);
        if (type == QMetaType::UnknownType || !m_converters.canRead(type)) {
            error = QStringLiteral("%1 argument %2: no converter for %3")
                        .arg(callName)
                        .arg(i + 1)
                        .arg(QString::fromLatin1(typeNames.at(i)));
            return false;
        }
        void *value = values.create(type);
        if (!m_converters.fromJson(type, args.at(i), value)) {
            error = QStringLiteral("%1 argument %2: cannot read %3 from %4")
                        .arg(callName)
                        .arg(i + 1)
                        .arg(QString::fromLatin1(typeNames.at(i)), compact(args.at(i)));
            return false;
        }
        arguments[i] = QGenericArgument(typeNames.at(i).constData(), value);
    }

    const int returnType = method.returnType();
    void *returnValue = nullptr;
    QGenericReturnArgument returnArgument;
    // With an unregistered return type no storage can be made. The method is still called, and its
    // result is reported as unconverted.
    if (returnType != QMetaType::Void && returnType != QMetaType::UnknownType) {
        returnValue = values.create(returnType);
        returnArgument = QGenericReturnArgument(method.typeName(), returnValue);
    }

    // Another thread's object runs the call in its own event loop while this thread waits, which
    // keeps the argument and return storage valid. A blocking call within the same thread would
    // deadlock, hence the direct one.
    const Qt::ConnectionType connection
        = object->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    if (!method.invoke(object, connection, returnArgument, arguments[0], arguments[1], arguments[2], arguments[3],
            arguments[4], arguments[5], arguments[6], arguments[7], arguments[8], arguments[9])) {
        error = QStringLiteral("%1: the call failed").arg(callName);
        return false;
    }
    // A void method matches neither branch and leaves result as it came in, a null value.
    if (returnType == QMetaType::UnknownType)
        result = PeerConverters::unconverted(method.typeName());
    else if (returnValue)
        result = m_converters.toJson(returnType, returnValue);
    return true;
}
