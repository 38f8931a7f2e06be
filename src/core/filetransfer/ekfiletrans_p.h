#pragma once

#include "ekfiletransitem.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>

class QThread;

EKSDK_BEGIN_NAMESPACE

class EkFileParsesThread;
class EkFileTrans;

// The private half of EkFileTrans: the sessions by transfer id, each on its own thread.
class EkFileTransPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkFileTransPrivate(EkFileTrans *q);
    ~EkFileTransPrivate() override;

    int uploadFile(EkFileTransItem item);
    int downloadFile(EkFileTransItem item);
    int startOnline(int id, QString filepath, bool iswait);
    int cancel(int id);
    int remove(int id);
    int changeFileTransType(int id, bool offline);
    // Ends every session and waits (bounded) for its thread; a session's thread quits from its
    // own event loop only while the application object exists.
    void endSessions();
    EkFileTransItem value(int id) const;
    EkFileParsesThread *session(int id) const { return m_sessions.value(id); }
    int nextId() const { return m_nextId; }

    // The path each transfer put on the list of paths in transfer.
    QHash<int, QString> listedBy;

public slots:
    void slot_onTransStatusChanged(EkFileTransItem item);

private:
    int createSession(EkFileTransItem item);

    QMap<int, EkFileParsesThread *> m_sessions;
    QMap<int, QThread *> m_threads;
    // Removed sessions whose threads are still ending.
    QHash<QThread *, EkFileParsesThread *> m_retiring;
    int m_nextId = 0;
    QMutex m_mutex;
    EkFileTrans *q;
};

EKSDK_END_NAMESPACE
