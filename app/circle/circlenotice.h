#pragma once

#include <QString>
#include <QVariantMap>

// A circle's notice as the service's answer to a question, or its push of another member's
// notice, carries it in "json": an object as the library hands it on, or its JSON text. One
// reading for both interfaces' controllers and the widget card.
struct CircleNotice
{
    QString text; // "gonggao"
    QString date; // "createdate"

    static CircleNotice of(const QVariantMap &answer);
};
