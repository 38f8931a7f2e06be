#pragma once

#include "eksdk_global.h"

#include <QString>

// The own account as the service's replies report it.
class EKSDK_EXPORT EkUser
{
public:
    void setEkid(quint32 ekid) { m_ekid = ekid; }
    quint32 getEkid() const { return m_ekid; }
    void setPhone(const QString &phone) { m_phone = phone; }
    QString getPhone() const { return m_phone; }

private:
    quint32 m_ekid = 0;
    QString m_phone;
};
