#pragma once

#include "cdatabase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVector>

// The server answers that the program's table models store: each goes to its model's update
// method by name, with the arguments its merge passes, the way the library's task threads invoke
// it. The fuzz target of the models picks one by its index; tests of what the models keep name it.
namespace ModelAnswers {

// How the merge passes the answer (and the fixed values beside it: organisation 1001, circle 7).
enum class Shape {
    Variant, // (QVariant answer)
    OrgVariant, // (int orgid, QVariant answer)
    OrgTextVariant, // (QString orgid, QVariant answer)
    OrgSourceVariant, // (int orgid, int datasrc, QVariant answer)
    OrgFunctionVariant, // (int funcType, QString funcId, QVariant answer)
    CustomerPackVariant, // (QString crmuserid, QString packid, QVariant answer)
    Object, // (QJsonObject answer)
    ObjectRoom, // (QJsonObject answer, QString roomid)
};

struct Answer
{
    const char *table;
    const char *method;
    Shape shape;
};

inline const QVector<Answer> &answers()
{
    static const QVector<Answer> all {
        { "emp", "updateEmp", Shape::OrgVariant },
        { "dept", "updateDept", Shape::OrgVariant },
        { "userpic", "updateEmpPic", Shape::OrgVariant },
        { "phone", "updateEmpPic", Shape::OrgVariant },
        { "schedule", "updateSchedule", Shape::OrgVariant },
        { "note", "updateNote", Shape::Variant },
        { "workinformation", "updateWorkInfo", Shape::Variant },
        { "diary", "updateDiary", Shape::OrgSourceVariant },
        { "diary", "updateOneDiary", Shape::OrgSourceVariant },
        { "plan", "updatePlan", Shape::OrgSourceVariant },
        { "diaryrefer", "updateDiaryRefers", Shape::Variant },
        { "notification", "updateNotifications", Shape::Variant },
        { "systemnotification", "updateSystemNotification", Shape::Variant },
        { "calendar", "updateCalendar", Shape::OrgTextVariant },
        { "fileshare", "updateFileShare", Shape::ObjectRoom },
        { "foldershare", "updateFolderShare", Shape::Object },
        { "functionenclosure", "updateFunctionEnClosureInfo", Shape::OrgFunctionVariant },
        { "orgcrmlabel", "updateOrgCrmLabel", Shape::Variant },
        { "orgcrmshareuser", "updateOrgCrmShareUserInfo", Shape::Variant },
        { "orgcrmuser", "updateCrmUserInfo", Shape::Variant },
        { "orgcrmmsgreview", "updateOrgCrmReViewMsg", Shape::Variant },
        { "crmemp", "updateCrmEmp", Shape::OrgVariant },
        { "orgcrmmsgwarn", "updateOrgCrmMsgWarnInfo", Shape::CustomerPackVariant },
        { "crmdept", "updateCrmDept", Shape::OrgVariant },
        { "orgcrmmsgenclosure", "updateOrgCrmMsgEnClosureInfo", Shape::Variant },
        { "orgcrmmsg", "updateOrgCrmMsg", Shape::Variant },
        { "circle", "updateCircle", Shape::OrgTextVariant },
        { "circleuser", "updateCircleUser", Shape::OrgTextVariant },
    };
    return all;
}

// The index of table.method in answers(), -1 when there is none.
inline int indexOf(const QString &table, const QString &method)
{
    for (int i = 0; i < answers().size(); ++i) {
        if (table == QLatin1String(answers().at(i).table) && method == QLatin1String(answers().at(i).method))
            return i;
    }
    return -1;
}

// Hands the answer to the model; false when the model or the method is not there.
inline bool store(const Answer &answer, const QJsonDocument &document)
{
    QObject *model = CDatabase::getInstance()->getModel(QLatin1String(answer.table));
    if (!model)
        return false;
    const QVariant variant = document.toVariant();
    const QJsonObject object = document.object();
    const int org = 1001;
    const QString orgText = QStringLiteral("1001");
    const int source = 0;
    const char *method = answer.method;
    switch (answer.shape) {
    case Shape::Variant:
        return QMetaObject::invokeMethod(model, method, Q_ARG(QVariant, variant));
    case Shape::OrgVariant:
        return QMetaObject::invokeMethod(model, method, Q_ARG(int, org), Q_ARG(QVariant, variant));
    case Shape::OrgTextVariant:
        return QMetaObject::invokeMethod(model, method,
            Q_ARG(QString, qstrcmp(answer.table, "circleuser") == 0 ? QStringLiteral("7") : orgText),
            Q_ARG(QVariant, variant));
    case Shape::OrgSourceVariant:
        return QMetaObject::invokeMethod(model, method, Q_ARG(int, org), Q_ARG(int, source), Q_ARG(QVariant, variant));
    case Shape::OrgFunctionVariant:
        return QMetaObject::invokeMethod(
            model, method, Q_ARG(int, 5), Q_ARG(QString, QStringLiteral("31")), Q_ARG(QVariant, variant));
    case Shape::CustomerPackVariant:
        return QMetaObject::invokeMethod(model, method, Q_ARG(QString, QStringLiteral("c1")),
            Q_ARG(QString, QStringLiteral("p1")), Q_ARG(QVariant, variant));
    case Shape::Object:
        return QMetaObject::invokeMethod(model, method, Q_ARG(QJsonObject, object));
    case Shape::ObjectRoom:
        return QMetaObject::invokeMethod(model, method, Q_ARG(QJsonObject, object), Q_ARG(QString, orgText));
    }
    return false;
}

} // namespace ModelAnswers
