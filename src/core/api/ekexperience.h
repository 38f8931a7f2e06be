#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EKExperiencePrivate;

// Sign-up and log-in of a demonstration account in a trial organisation (command 143). Answers
// arrive as signals on the main thread, each with the service's reply map.
class EKSDK_EXPORT EKExperience : public QObject, public EkObject, public EkSingleton<EKExperience>
{
    Q_OBJECT
    friend class EkSingleton<EKExperience>;

public:
    ~EKExperience() override;

    // "phone", "username" and optionally "Json"; answer registeredExperienceResult with the
    // organisation, account, phone, organisation name and password to log in with.
    Q_INVOKABLE void registeredExperience(QVariant map);
    // "orgid" and optionally "Json"; no answer of the service reaches loginExperienceResult.
    Q_INVOKABLE void loginExperience(QVariant map);

signals:
    void loginExperienceResult(QVariant map);
    void registeredExperienceResult(QVariant map);

private:
    EKExperience();

    EKExperiencePrivate *d;
};

EKSDK_END_NAMESPACE
