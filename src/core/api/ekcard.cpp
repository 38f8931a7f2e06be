/*
 * Converts a business card between its fields and one text joined by a separator. Parsing splits
 * the text, copies the parts to fields by position and replaces the phone list; writing puts the
 * fields back in the same positions and joins them. The indexes in parseString and the order in
 * toStringList must therefore change together.
 */
#include "ekcard.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Position 5 of the text form is the phone.
const int kPhonePosition = 5;

QString partAt(const QStringList &parts, int position)
{
    // QStringList::value gives an empty string for an index past the end, so a short text needs no
    // length check.
    return parts.value(position);
}

} // namespace

EkCard::EkCard() = default;
EkCard::EkCard(const EkCard &other) = default;
EkCard &EkCard::operator=(const EkCard &other) = default;
EkCard::~EkCard() = default;

void EkCard::parseString(QString text, uint ekid, QString separator)
{
    // Empty parts must be kept: in "Ann::Dev" the sex is empty and "Dev" stays at position 2, the
    // post.
    const QStringList parts = text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    name = partAt(parts, 0);
    sex = partAt(parts, 1);
    post = partAt(parts, 2);
    company = partAt(parts, 3);
    address = partAt(parts, 4);
    tel = partAt(parts, 6);
    email = partAt(parts, 7);
    notes = partAt(parts, 8);
    profession = partAt(parts, 9);
    homepage = partAt(parts, 10);
    fax = partAt(parts, 11);
    age = partAt(parts, 12);
    nickname = partAt(parts, 13);
    _setSinglePhone(partAt(parts, kPhonePosition), ekid);
}

void EkCard::parseOtherString(QString text, uint ekid, QString separator)
{
    const QStringList parts = text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    name = partAt(parts, 0);
    post = partAt(parts, 1);
    sex = partAt(parts, 2);
    company = partAt(parts, 3);
    address = partAt(parts, 4);
    _setSinglePhone(partAt(parts, kPhonePosition), ekid);
}

QStringList EkCard::toStringList() const
{
    return {name,  sex,   post,       company,  address, getDefaultContact().phone, tel,
            email, notes, profession, homepage, fax,     age,                       nickname};
}

QString EkCard::toString(QString separator) const
{
    return toStringList().join(separator);
}

EkContact EkCard::getDefaultContact() const
{
    return phones.isEmpty() ? EkContact() : phones.first();
}

void EkCard::_setSinglePhone(const QString &phone, uint ekid)
{
    // Replaces entries from before the parse; even an empty phone leaves one entry, which still
    // carries the ekid.
    phones.clear();
    phones.append(EkContact(ekid, phone, 2));
}

EKSDK_END_NAMESPACE
