#pragma once

#include "ekfiletransitem.h"
#include "ekobject.h"
#include "eksingleton.h"

#include <QList>
#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class EkFileTransPrivate;

// The per-transfer file-transfer stack: every upload or download is a session of its own thread
// that speaks the file-server protocol by itself. Transfer ids start at 0 and are never reused.
// Results: a transfer id, 1 for success, -1 unknown transfer id, -2 the library is not logged in,
// -3 the local path is already in transfer. Every report of every transfer not yet removed arrives
// as onTransStatusChanged on the facade's thread.
class EKSDK_EXPORT EkFileTrans : public QObject, public EkObject, public EkSingleton<EkFileTrans>
{
    Q_OBJECT
    friend class EkSingleton<EkFileTrans>;
    friend class EkFileTransPrivate;

public:
    ~EkFileTrans() override;

    // type 2 through the file server, else online to a signed-in client (0 also over a direct
    // link). An empty remote name is computed: the file's MD5, or a folder's own name.
    Q_INVOKABLE int uploadFile(const QString &localPath, const QString &remoteName, const QString &cid, int type);
    // resume: a broken download goes on from its resume files next to the target. offeredSize:
    // the size text the file's offer named; a file on the server that it cannot stand for is
    // refused (ResultSizeMismatch) before a byte is written
    // (EkOfferedSize::admits; an offer's own text goes through EkOfferedSize::ofOffer, so that one
    // naming no size holds the download to none; only a download no offer names passes none).
    Q_INVOKABLE int downloadFile(bool resume, const QString &remoteName, const QString &localPath, const QString &cid,
        int type, const QString &offeredSize = QString());
    // Hands an online receive its target and starts it; iswait true only queues it at the peer,
    // a second call with false (same path) starts it when its turn comes.
    Q_INVOKABLE int startOnline(int id, const QString &filepath, bool iswait);
    // An online upload goes on through the file server instead (the caller starts that upload).
    Q_INVOKABLE int switchOnlineToOffline(int id);
    Q_INVOKABLE int cancel(int id);
    // Forgets a transfer: no further report, its thread ends.
    Q_INVOKABLE int remove(int id);
    Q_INVOKABLE void removeFileFromList(int id);
    // Ends every transfer and its thread now, without further reports. Called at exit while the
    // application object still exists: a transfer's thread ends from its own event loop, which
    // needs it; left to the destructor after main, each thread was waited for in vain.
    Q_INVOKABLE void endTransfers();
    // A copy of the transfer's current record; a default record for an unknown id.
    Q_INVOKABLE EkFileTransItem getItem(int id);
    Q_INVOKABLE bool isContainsFile(QString path);

signals:
    void onTransStatusChanged(EkFileTransItem item);

private:
    EkFileTrans();

    EkFileTransPrivate *d;
    QList<QString> m_paths;
};

EKSDK_END_NAMESPACE
