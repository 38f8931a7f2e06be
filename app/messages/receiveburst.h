#pragma once

#include "eksingleton.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// What received messages change, gathered over one pass of the event loop and applied once at its
// end: a burst of messages refreshes each conversation's rows of the lists once, runs each keyed
// piece of work (a chat model's reload) once, and looks each sender's name up once. Names live
// for the pass only, so a directory change is seen by the next one. GUI thread; from another
// thread the names are looked up each time and the rest runs on the GUI thread.
class ReceiveBurst : public QObject, public EkSingleton<ReceiveBurst>
{
    Q_OBJECT
    friend class EkSingleton<ReceiveBurst>;

public:
    // The colleague's name in the directory of the current organisation; empty when unknown.
    QString employeeName(const QString &ekid);
    // Both lists' rows of that conversation (0 one-to-one, 1 circle) are refreshed at the end of
    // the pass.
    void conversationChanged(const QString &id, int type);
    // Runs work at the end of the pass; asked again under the same key, it runs once (the last
    // work given).
    void atEndOfPass(const QString &key, const std::function<void()> &work);
    // Applies what waits now and forgets the names.
    void flush();
    // What waits, and what is noted until then, is applied at the next flush() only, not at the
    // end of the pass (received texts stored over many turns refresh the lists every so often).
    void holdUntilFlushed();

private:
    explicit ReceiveBurst(QObject *parent = nullptr);
    bool onOwnThread() const;
    void schedule();
    void _flushAtEndOfPass();

    QHash<QString, QString> m_names;
    QList<QPair<QString, int>> m_conversations;
    QStringList m_workKeys;
    QHash<QString, std::function<void()>> m_work;
    bool m_scheduled = false;
    bool m_held = false;
};
