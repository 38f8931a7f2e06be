#pragma once

#include <QJsonObject>
#include <QMetaMethod>
#include <QObject>
#include <QVector>

#include <functional>

class PeerConverters;

// Writes every signal of the watched objects as {"signal":"Object.name","args":[...]}. Like
// QSignalSpy it answers its connections in qt_metacall, so one object serves any signature.
class PeerSignalRelay : public QObject
{
public:
    using Sink = std::function<void(const QJsonObject &line)>;

    PeerSignalRelay(const PeerConverters &converters, Sink sink, QObject *parent = nullptr);

    // Connects every signal the object's class adds to QObject's own. Watch every object before
    // any of them emits on another thread.
    void watch(const QString &name, QObject *object);

    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override;

private:
    struct Watched
    {
        QString objectName;
        QMetaMethod signal;
    };
    void relay(const Watched &watched, void **arguments) const;

    const PeerConverters &m_converters;
    Sink m_sink;
    QVector<Watched> m_watched; // by slot id
};
