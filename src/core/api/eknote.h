#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkNotePrivate;

// The personal notepad (command 122). Answers arrive as signals on the main thread, each with the
// service's reply map; each request goes to the handler the core has registered for the command.
class EKSDK_EXPORT EkNote : public QObject, public EkObject, public EkSingleton<EkNote>
{
    Q_OBJECT
    friend class EkSingleton<EkNote>;

public:
    ~EkNote() override;

    // Creates, edits or deletes one note ("edittype" 0, 1, 2) with "msgid", "msgtype", "caption",
    // "content", "extra"; answer: manageResult.
    Q_INVOKABLE void manageNotes(QVariant variant);
    // The notes changed after the day number; answer: recvNotes.
    Q_INVOKABLE void getNotes(double lastdate);

signals:
    void manageResult(QVariant variant);
    void recvNotes(QVariant variant);

private:
    EkNote();

    EkNotePrivate *d;
};

EKSDK_END_NAMESPACE
