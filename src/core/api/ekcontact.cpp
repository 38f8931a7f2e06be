/*
 * Builds and copies the contact record; number, phone text and status are stored as given, without
 * checks.
 */
#include "ekcontact.h"

EKSDK_BEGIN_NAMESPACE

EkContact::EkContact(quint32 ekid, const QString &phone, int status)
    : ekid(ekid)
    , phone(phone)
    , status(status)
{
}

EkContact::EkContact(const EkContact &other) = default;
EkContact &EkContact::operator=(const EkContact &other) = default;
EkContact::~EkContact() = default;

EKSDK_END_NAMESPACE
