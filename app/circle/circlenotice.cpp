/*
 * Takes "json" as a map first and parses it as text only when that map is empty; unparsable text
 * leaves both fields empty.
 */
#include "circlenotice.h"

#include <QJsonDocument>
#include <QJsonObject>

CircleNotice CircleNotice::of(const QVariantMap &answer)
{
    const QVariant json = answer.value(QStringLiteral("json"));
    QVariantMap notice = json.toMap();
    if (notice.isEmpty())
        notice = QJsonDocument::fromJson(json.toString().toUtf8()).object().toVariantMap();
    return { notice.value(QStringLiteral("gonggao")).toString(), notice.value(QStringLiteral("createdate")).toString() };
}
