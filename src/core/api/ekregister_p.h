#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EkRegister;

// The private half of EkRegister.
class EkRegisterPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkRegisterPrivate(EkRegister *q);

private:
    EkRegister *q;
};

EKSDK_END_NAMESPACE
