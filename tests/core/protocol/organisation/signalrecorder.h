/*
 * Connects one slot to a QObject's signals at run time through the meta-object system, so a test
 * can check their order without naming each signal.
 */
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

// Records the names of a source's own signals in the order they are emitted.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    explicit SignalRecorder(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Starting at methodOffset() leaves out inherited signals such as destroyed().
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(source, meta->method(i), this, record);
        }
    }

    QStringList names;

public slots:
    // Needs a signal as its caller: in a direct call sender() is null.
    void record() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};
