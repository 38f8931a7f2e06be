#pragma once

#include "eksdk_global.h"

#include <QObject>

EKSDK_BEGIN_NAMESPACE

class EkFileShare;

// The private half of EkFileShare.
class EkFileSharePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkFileSharePrivate(EkFileShare *q);

private:
    EkFileShare *q;
};

EKSDK_END_NAMESPACE
