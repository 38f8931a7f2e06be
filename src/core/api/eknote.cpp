#include "eknote.h"

#include "eknote_p.h"
#include "protocol_note.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Looked up at every call: the registry is the one place that knows the handler.
Protocol_Note *handler()
{
    return Core::getInstance()->protocol<Protocol_Note>(Protocol::Note);
}

} // namespace

EkNotePrivate::EkNotePrivate(EkNote *q)
    : q(q)
{
    // Signal to signal: the answers, emitted on the socket thread, reach the facade's listeners
    // queued on theirs.
    if (auto *protocol = handler()) {
        connect(protocol, &Protocol_Note::manageResult, q, &EkNote::manageResult);
        connect(protocol, &Protocol_Note::recvNotes, q, &EkNote::recvNotes);
    }
}

void EkNotePrivate::manageNotes(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->manageNotes(variant);
}

void EkNotePrivate::getNotes(double lastdate)
{
    if (auto *protocol = handler())
        protocol->getNotes(lastdate);
}

EkNote::EkNote()
    : d(new EkNotePrivate(this))
{
}

EkNote::~EkNote()
{
    delete d;
}

void EkNote::manageNotes(QVariant variant)
{
    d->manageNotes(variant);
}

void EkNote::getNotes(double lastdate)
{
    d->getNotes(lastdate);
}

EKSDK_END_NAMESPACE
