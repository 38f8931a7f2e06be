#pragma once

#include "csqltablemodel.h"

#include <QVariantList>

// The members of the user's circles (table circleuser), one row per member and circle, with the
// presence state last reported for each member.
class CircleUserTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    CircleUserTableModel(QSqlDatabase db, QObject *parent);
    ~CircleUserTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // [{"circleid": text}, ...]: the logged-in account's circles that have ekid as a member.
    QVariantList selectcircleid(QString ekid);
    // Gives every member row of the account ekid, in every circle of the logged-in account, the
    // presence state.
    bool updateCircleUserStat(QString ekid, int state);
};
