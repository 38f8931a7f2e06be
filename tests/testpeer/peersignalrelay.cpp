/*
 * Turns signals of any signature into JSON lines without a slot for each. watch connects an
 * object's signals to made-up slot ids and remembers the signal behind each id; an emission
 * arrives in qt_metacall, which finds the signal by that id and has relay convert the arguments
 * and call the sink.
 */
#include "peersignalrelay.h"

#include "peerconverters.h"

#include <QJsonArray>

PeerSignalRelay::PeerSignalRelay(const PeerConverters &converters, Sink sink, QObject *parent)
    : QObject(parent)
    , m_converters(converters)
    , m_sink(std::move(sink))
{
}

void PeerSignalRelay::watch(const QString &name, QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    // Starting after QObject's own methods leaves out destroyed and objectNameChanged.
    for (int index = QObject::staticMetaObject.methodCount(); index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        // A clone (a signal with defaults left out) is never emitted by its own index.
        if (method.methodType() != QMetaMethod::Signal || (method.attributes() & QMetaMethod::Cloned))
            continue;
        // The id is the position the signal will have in m_watched, past QObject's methods: the
        // third one gets methodCount + 2. Appending only after a successful connect keeps the two
        // in step.
        const int slotId = QObject::staticMetaObject.methodCount() + m_watched.size();
        // A direct connection runs relay, and so the sink, on the emitting thread while the
        // argument pointers are still valid.
        if (QMetaObject::connect(object, index, this, slotId, Qt::DirectConnection))
            m_watched.append({ name, method });
    }
}

int PeerSignalRelay::qt_metacall(QMetaObject::Call call, int id, void **arguments)
{
    // The base call subtracts QObject's method count, which leaves the index into m_watched, or a
    // negative id if it handled the call.
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < m_watched.size())
        relay(m_watched.at(id), arguments);
    return id - m_watched.size();
}

void PeerSignalRelay::relay(const Watched &watched, void **arguments) const
{
    QJsonArray values;
    for (int i = 0; i < watched.signal.parameterCount(); ++i) {
        const int type = watched.signal.parameterType(i);
        // arguments[0] is the place for a return value, so parameter i is at i + 1. Without a
        // known type the pointer cannot be read, and only the type's name is passed on.
        values.append(type == QMetaType::UnknownType
                ? PeerConverters::unconverted(watched.signal.parameterTypes().at(i))
                : m_converters.toJson(type, arguments[i + 1]));
    }
    m_sink({ { QStringLiteral("signal"),
                 watched.objectName + QLatin1Char('.') + QString::fromLatin1(watched.signal.name()) },
        { QStringLiteral("args"), values } });
}
