/*
 * Gives the chat message value its constructors, member-by-member copying and one setter for a
 * field that is public anyway.
 */
#include "ekmessageargs.h"

EKSDK_BEGIN_NAMESPACE

EkMessageArgs::EkMessageArgs() = default;

// Fields without a parameter keep their header defaults, so status starts at 8 and sign at 0.
EkMessageArgs::EkMessageArgs(EkObject *sender, const EkContact &contact, const QUuid &uuid, const QString &msgid,
    EkMessageType type, const QString &msg, const QDateTime &sendDate)
    : EkArgs(sender)
    , contact(contact)
    , uuid(uuid)
    , msgid(msgid)
    , type(type)
    , msg(msg)
    , sendDate(sendDate)
{
}

EkMessageArgs::EkMessageArgs(const EkMessageArgs &other) = default;
EkMessageArgs &EkMessageArgs::operator=(const EkMessageArgs &other) = default;
EkMessageArgs::~EkMessageArgs() = default;

void EkMessageArgs::setExtraList(const QStringList &list)
{
    extraList = list;
}

EKSDK_END_NAMESPACE
