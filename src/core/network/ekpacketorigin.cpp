/*
 * Keeps a per-thread pointer that a scope sets and its destructor puts back, so nested scopes
 * unwind to the outer mark.
 */
#include "ekpacketorigin.h"

EKSDK_BEGIN_NAMESPACE

namespace {
thread_local const CSocket *t_subConnectionOf = nullptr;
} // namespace

EkPacketOrigin::Scope::Scope(const CSocket *subConnectionOf)
    : m_previous(t_subConnectionOf)
{
    t_subConnectionOf = subConnectionOf;
}

EkPacketOrigin::Scope::~Scope()
{
    t_subConnectionOf = m_previous;
}

const CSocket *EkPacketOrigin::subConnectionOf()
{
    return t_subConnectionOf;
}

EKSDK_END_NAMESPACE
