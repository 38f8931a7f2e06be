#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkDiary;

// The private half of EkDiary.
class EkDiaryPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkDiaryPrivate(EkDiary *q);

    // Hand the argument to the command's handler when the core has one.
    void manageDiaries(QVariant variant);
    void getDiaries(QVariant variant);
    void getOtherDiaries(QVariant variant);
    void getOwnDiaries(QVariant variant);
    void referDiary(QVariant variant);
    void referDetails(QVariant variant);

private:
    EkDiary *q;
};

EKSDK_END_NAMESPACE
