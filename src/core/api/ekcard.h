#pragma once

#include "ekcontact.h"
#include "ekobject.h"

#include <QList>
#include <QString>
#include <QStringList>

EKSDK_BEGIN_NAMESPACE

// A business card: thirteen card texts, a group (contact backups only), the owner's phone entries
// and a department name that only copies carry. Its text form has fourteen positions, the sixth
// being the first phone entry's phone; there is no escaping.
class EKSDK_EXPORT EkCard : public EkObject
{
public:
    EkCard();
    EkCard(const EkCard &other);
    EkCard &operator=(const EkCard &other);
    ~EkCard() override;

    // Fills the thirteen texts from the full text form (missing positions give empty texts) and
    // makes the phone list one entry (ekid, position 5, status 2).
    void parseString(QString text, uint ekid, QString separator);
    // The short form of another user's card: name, post, sex, company, address, phone; the other
    // texts keep their values.
    void parseOtherString(QString text, uint ekid, QString separator);
    // Always fourteen entries.
    QStringList toStringList() const;
    QString toString(QString separator) const;
    // The first phone entry, or a contact with ekid 0, no phone and status 2.
    EkContact getDefaultContact() const;

    QString name;
    QString sex;
    QString post;
    QString company;
    QString address;
    QString tel;
    QString email;
    QString notes;
    QString profession;
    QString homepage;
    QString fax;
    QString age;
    QString nickname;
    QString group;
    QList<EkContact> phones;
    QString deptname;

private:
    void _setSinglePhone(const QString &phone, uint ekid);
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkCard)
