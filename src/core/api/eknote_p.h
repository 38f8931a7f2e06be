#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkNote;

// The private half of EkNote.
class EkNotePrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkNotePrivate(EkNote *q);

    // Hand the argument to the command's handler when the core has one.
    void manageNotes(QVariant variant);
    void getNotes(double lastdate);

private:
    EkNote *q;
};

EKSDK_END_NAMESPACE
