#pragma once

#include "ekobject.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// A contact: an account number, a phone text and a status value that the library sets to 2 and
// never reads.
class EKSDK_EXPORT EkContact : public EkObject
{
public:
    explicit EkContact(quint32 ekid = 0, const QString &phone = QString(), int status = 2);
    EkContact(const EkContact &other);
    EkContact &operator=(const EkContact &other);
    ~EkContact() override;

    quint32 ekid = 0;
    QString phone;
    int status = 2;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkContact)
