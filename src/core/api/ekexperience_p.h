#pragma once

#include "eksdk_global.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EKExperience;

// The private half of EKExperience: looks the handler up at the moment of a request; its
// answers go straight to the facade's signals.
class EKExperiencePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EKExperiencePrivate(EKExperience *q);
    ~EKExperiencePrivate() override;

    void registeredExperience(QVariant map);
    void loginExperience(QVariant map);

private:
    EKExperience *q;
    QList<QMetaObject::Connection> m_connections;
};

EKSDK_END_NAMESPACE
