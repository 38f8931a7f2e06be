/*
 * Stores the values list rows share; the virtual destructor permits deletion through Message
 * pointers.
 */
#include "message.h"

Message::Message(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread)
    : m_caption(caption)
    , m_content(content)
    , m_datetime(datetime)
    , m_unread(unread)
{
}

Message::~Message() = default;
