#pragma once

#include <QString>

// One emoticon of the built-in catalogue: its id (also the number of its picture), its name and
// the sign that stands for it in message text.
class Face
{
public:
    Face(const QString &id, const QString &name, const QString &sign);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    QString sign() const { return m_sign; }

private:
    QString m_id;
    QString m_name;
    QString m_sign;
};
