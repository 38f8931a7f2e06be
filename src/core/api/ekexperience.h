#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EKExperiencePrivate;

// Sign-up and log-in of a demonstration account in a trial organisation (command 143). Answers
// arrive as signals on the main thread, each with the service's reply map; the requests come with
// their handlers.
class EKSDK_EXPORT EKExperience : public QObject, public EkObject, public EkSingleton<EKExperience>
{
    Q_OBJECT
    friend class EkSingleton<EKExperience>;

public:
    ~EKExperience() override;

signals:
    void loginExperienceResult(QVariant map);
    void registeredExperienceResult(QVariant map);

private:
    EKExperience();

    EKExperiencePrivate *d;
};

EKSDK_END_NAMESPACE
