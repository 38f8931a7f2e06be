/*
 * Keeps a tag and a user pointer, and gives fixed version values. A copy holds the same address,
 * and the destructor frees nothing, so the pointed-to data stays the caller's to manage.
 */
#include "ekobject.h"

EKSDK_BEGIN_NAMESPACE

EkObject::EkObject() = default;
EkObject::EkObject(const EkObject &other) = default;
EkObject &EkObject::operator=(const EkObject &other) = default;
EkObject::~EkObject() = default;

void EkObject::setTag(int tag)
{
    m_tag = tag;
}

int EkObject::getTag() const
{
    return m_tag;
}

void EkObject::setUserData(void *userData)
{
    m_userData = userData;
}

void *EkObject::getUserData() const
{
    return m_userData;
}

const char *EkObject::getVersion()
{
    return "1.0.0";
}

int EkObject::getVersionCode()
{
    return 0x01000000;
}

EKSDK_END_NAMESPACE
