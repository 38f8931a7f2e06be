#pragma once

#include "eksdk_global.h"

#include <QMetaType>

EKSDK_BEGIN_NAMESPACE

// Base of every facade and value record: a tag and user data, both free for the user of the
// object; the library never reads the user data.
class EKSDK_EXPORT EkObject
{
public:
    EkObject();
    EkObject(const EkObject &other);
    EkObject &operator=(const EkObject &other);
    virtual ~EkObject();

    void setTag(int tag);
    int getTag() const;
    void setUserData(void *userData);
    void *getUserData() const;

    // "1.0.0" and 0x01000000.
    static const char *getVersion();
    static int getVersionCode();

private:
    int m_tag = 0;
    void *m_userData = nullptr;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkObject)
