#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EkFuncList;

// The private half of EkFuncList.
class EkFuncListPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkFuncListPrivate(EkFuncList *q);

private:
    EkFuncList *q;
};

EKSDK_END_NAMESPACE
