/*
 * Builds the record of a log-in answer: the sender goes to the EkArgs base, ekid and phone become
 * the contact, and the rest is stored as given. Copying is memberwise.
 */
#include "ekloginresultargs.h"

EKSDK_BEGIN_NAMESPACE

EkLoginResultArgs::EkLoginResultArgs() = default;

EkLoginResultArgs::EkLoginResultArgs(EkObject *sender, quint8 result, quint32 ekid, const QString &phone,
                                     bool relogin, const QByteArray &json)
    : EkArgs(sender)
    , result(result)
    , contact(ekid, phone)
    , relogin(relogin)
    , json(json)
{
}

EkLoginResultArgs::EkLoginResultArgs(const EkLoginResultArgs &other) = default;
EkLoginResultArgs &EkLoginResultArgs::operator=(const EkLoginResultArgs &other) = default;
EkLoginResultArgs::~EkLoginResultArgs() = default;

EKSDK_END_NAMESPACE
