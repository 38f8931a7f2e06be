#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkDiaryPrivate;

// Work diaries with comments (command 123). Answers arrive as signals on the main thread, each
// with the service's reply map; each request goes to the handler the core has registered for
// the command.
class EKSDK_EXPORT EkDiary : public QObject, public EkObject, public EkSingleton<EkDiary>
{
    Q_OBJECT
    friend class EkSingleton<EkDiary>;

public:
    ~EkDiary() override;

    // Each takes the request map keyed by the wire field names; the answers are, in order,
    // manageResult, recvDiaries, recvOtherDiaries, recvOwnDiaries, referResult and recvDetails.
    // referDetails names the diary's author by "ekid" in place of the own account.
    Q_INVOKABLE void manageDiaries(QVariant variant);
    Q_INVOKABLE void getDiaries(QVariant variant);
    Q_INVOKABLE void getOtherDiaries(QVariant variant);
    Q_INVOKABLE void getOwnDiaries(QVariant variant);
    Q_INVOKABLE void referDiary(QVariant variant);
    Q_INVOKABLE void referDetails(QVariant variant);

signals:
    void manageResult(QVariant variant);
    void recvDiaries(QVariant variant);
    void recvOtherDiaries(QVariant variant);
    void recvOwnDiaries(QVariant variant);
    void referResult(QVariant variant);
    void recvDetails(QVariant variant);

private:
    EkDiary();

    EkDiaryPrivate *d;
};

EKSDK_END_NAMESPACE
