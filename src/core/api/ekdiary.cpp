/*
 * Passes diary requests to the one diary handler and its answers back to the facade's listeners. A
 * request goes from EkDiary through its private half to the handler, with the variant unchanged.
 * The answers bypass the private half, because the handler's signals are connected directly to
 * those of the facade. This happens once, at construction, so the handler has to be registered in
 * Core by then.
 */
#include "ekdiary.h"

#include "ekdiary_p.h"
#include "protocol_diary.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Looked up at every call: the registry is the one place that knows the handler.
Protocol_Diary *handler()
{
    // May be null; each caller tests it, and a request without a handler ends silently.
    return Core::getInstance()->protocol<Protocol_Diary>(Protocol::Diary);
}

} // namespace

EkDiaryPrivate::EkDiaryPrivate(EkDiary *q)
    : q(q)
{
    // Signal to signal: the answers, emitted on the socket thread, reach the facade's listeners
    // queued on theirs.
    if (auto *protocol = handler()) {
        // q is the receiver in all of these connections, so they last as long as the facade.
        connect(protocol, &Protocol_Diary::manageResult, q, &EkDiary::manageResult);
        connect(protocol, &Protocol_Diary::recvDiaries, q, &EkDiary::recvDiaries);
        connect(protocol, &Protocol_Diary::recvOtherDiaries, q, &EkDiary::recvOtherDiaries);
        connect(protocol, &Protocol_Diary::recvOwnDiaries, q, &EkDiary::recvOwnDiaries);
        connect(protocol, &Protocol_Diary::referResult, q, &EkDiary::referResult);
        connect(protocol, &Protocol_Diary::recvDetails, q, &EkDiary::recvDetails);
    }
}

void EkDiaryPrivate::manageDiaries(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->manageDiaries(variant);
}

void EkDiaryPrivate::getDiaries(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->getDiaries(variant);
}

void EkDiaryPrivate::getOtherDiaries(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->getOtherDiaries(variant);
}

void EkDiaryPrivate::getOwnDiaries(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->getOwnDiaries(variant);
}

void EkDiaryPrivate::referDiary(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->referDiary(variant);
}

void EkDiaryPrivate::referDetails(QVariant variant)
{
    if (auto *protocol = handler())
        protocol->referDetails(variant);
}

// The private half gets this while the facade is still being built and uses it only to connect
// signals.
EkDiary::EkDiary()
    : d(new EkDiaryPrivate(this))
{
}

EkDiary::~EkDiary()
{
    // The facade owns its private half and deletes it here.
    delete d;
}

void EkDiary::manageDiaries(QVariant variant)
{
    d->manageDiaries(variant);
}

void EkDiary::getDiaries(QVariant variant)
{
    d->getDiaries(variant);
}

void EkDiary::getOtherDiaries(QVariant variant)
{
    d->getOtherDiaries(variant);
}

void EkDiary::getOwnDiaries(QVariant variant)
{
    d->getOwnDiaries(variant);
}

void EkDiary::referDiary(QVariant variant)
{
    d->referDiary(variant);
}

void EkDiary::referDetails(QVariant variant)
{
    d->referDetails(variant);
}

EKSDK_END_NAMESPACE
