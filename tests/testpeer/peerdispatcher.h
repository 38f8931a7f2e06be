#pragma once

#include "peerconverters.h"
#include "peersignalrelay.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPointer>
#include <QString>

#include <functional>

// Runs the test peer's calls: {"id":1,"call":"Object.method","args":[...]} gives
// {"id":1,"result":...} or {"id":1,"error":"..."}. A call names either a registered function or a
// public invokable method or slot of a registered object, found by name and argument count; the
// arguments and the return value go through the converters. Signals of registered objects go to
// the signal sink as they are emitted.
class PeerDispatcher
{
public:
    // Sets error (and returns anything) to fail the call.
    using Function = std::function<QJsonValue(const QJsonArray &args, QString &error)>;

    explicit PeerDispatcher(PeerSignalRelay::Sink signalSink);

    PeerConverters &converters() { return m_converters; }

    void registerObject(const QString &name, QObject *object);
    void registerFunction(const QString &name, Function function);

    QJsonObject handle(const QJsonObject &request) const;
    // The same for one line of JSON text; a line that is no JSON object gets an error without id.
    QJsonObject handleLine(const QByteArray &line) const;

    // For functions: true when args holds exactly count values, else sets error.
    static bool expectArguments(const QJsonArray &args, int count, QString &error);

private:
    QJsonValue invoke(const QString &objectName, QObject *object, const QString &methodName, const QJsonArray &args,
        QString &error) const;
    bool invokeMethod(QObject *object, const QMetaMethod &method, const QString &callName, const QJsonArray &args,
        QJsonValue &result, QString &error) const;

    PeerConverters m_converters;
    PeerSignalRelay m_relay;
    QHash<QString, QPointer<QObject>> m_objects;
    QHash<QString, Function> m_functions;
};
