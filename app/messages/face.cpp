/*
 * Fills an emoticon entry that has no setters afterwards.
 */
#include "face.h"

Face::Face(const QString &id, const QString &name, const QString &sign)
    : m_id(id)
    , m_name(name)
    , m_sign(sign)
{
}
