#pragma once

#include <QString>
#include <QStringList>

// One stored employee, as the look-up by account number returns it.
struct EmpRecord
{
    int id = -1;
    int orgid = -1;
    int deptno = -1;
    QString deptname;
    QString userid;
    quint16 usertype = 1;
    int ekid = -1;
    QString name;
    QString phone;
    QString tel;
    QString post;
    QStringList extra;
    QString address;
    QString email;
    QString company;
    QString lastdate;
    QString signedText; // "signed" (a keyword in C++)
};
