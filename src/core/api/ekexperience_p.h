#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EKExperience;

// The private half of EKExperience.
class EKExperiencePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EKExperiencePrivate(EKExperience *q);

private:
    EKExperience *q;
};

EKSDK_END_NAMESPACE
