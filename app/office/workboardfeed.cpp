/*
 * Turns rows of the office models into the uniform maps the work board shows. openItems and
 * handledItems fix the day, the pick rule and the caption, and items walks the rows, filters them
 * and chooses the time to display. Values are read by role name, so one loop serves models with
 * different role numbers. sort and counted then finish a list joined from several feeds.
 */
#include "workboardfeed.h"

#include "cdatabase.h"
#include "funclisttablemodel.h"
#include "officedetails.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace {

// Searches the role by its name; -1 marks a name the model does not have, and the value is then
// invalid instead of being read from a wrong role.
QVariant roleValue(const QAbstractItemModel *model, int row, const QString &name)
{
    const int role = model->roleNames().key(name.toUtf8(), -1);
    return role < 0 ? QVariant() : model->data(model->index(row, 0), role);
}

} // namespace

QDateTime WorkBoardFeed::moment(const QVariant &text)
{
    QString value = text.toString();
    // Accepts both separators and cuts after the seconds: "2024-05-03T09:10:00.000" is read as
    // "2024-05-03 09:10:00". Anything behind the nineteenth character, such as a zone, is ignored.
    value.replace(QLatin1Char('T'), QLatin1Char(' '));
    return QDateTime::fromString(value.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString WorkBoardFeed::clock(const QVariant &text)
{
    const QDateTime at = moment(text);
    return at.isValid() ? at.toString(QStringLiteral("hh:mm")) : QString();
}

QString WorkBoardFeed::firstLine(const QString &text)
{
    // At most 12 characters of the first line, without an ellipsis.
    return text.section(QLatin1Char('\n'), 0, 0).left(12);
}

QVariantMap WorkBoardFeed::item(const QString &caption, const QVariant &content, const QVariant &msgid,
    const QString &time, const QString &picture, const QString &type, int idIsString)
{
    return { { QStringLiteral("caption"), caption }, { QStringLiteral("content"), content },
        { QStringLiteral("msgid"), msgid }, { QStringLiteral("time"), time }, { QStringLiteral("imagepath"), picture },
        { QStringLiteral("type"), type }, { QStringLiteral("idisstring"), idIsString } };
}

QVariantList WorkBoardFeed::items(const QAbstractItemModel *model, const QDate &day, Pick pick, const Kind &kind)
{
    QVariantList found;
    if (!model || !day.isValid())
        return found;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QDate start = moment(roleValue(model, row, QStringLiteral("startdate"))).date();
        const QDate end = moment(roleValue(model, row, QStringLiteral("enddate"))).date();
        // Both ends count as part of the span. A row whose start or end cannot be read is left
        // out.
        if (!start.isValid() || !end.isValid() || day < start || day > end)
            continue;
        const QVariant last = roleValue(model, row, QStringLiteral("lastdate"));
        QString time;
        if (pick == Pick::Open) {
            // The end is tested first, so an item from 09:00 to 18:00 on one day shows 18:00. One
            // lasting three days shows its start time on the first day, spanText on the second and
            // its end time on the third.
            if (end == day)
                time = clock(roleValue(model, row, QStringLiteral("enddate")));
            else if (start == day)
                time = clock(roleValue(model, row, QStringLiteral("startdate")));
            else
                time = kind.spanText;
        } else {
            if (pick == Pick::ChangedOnDay && moment(last).date() != day)
                continue;
            if (pick == Pick::StartingOnDay && start != day)
                continue;
            // Done and new items show when they were last changed, even if they were picked by
            // their start day.
            time = clock(last);
        }
        QVariant content = roleValue(model, row, kind.contentRole);
        if (kind.firstLineOnly)
            content = firstLine(content.toString());
        found.append(item(
            kind.caption, content, roleValue(model, row, kind.idRole), time, kind.picture, kind.type, kind.idIsString));
    }
    return found;
}

void WorkBoardFeed::sort(QVariantList &items)
{
    // Compares the times as text, largest first. Zero-padded "hh:mm" sorts like the clock, and the
    // Chinese characters rank above digits, with "全" above "今": "全天", "今日", "18:00", "09:00", then
    // empty times. Equal times keep the order in which the feeds were joined.
    std::stable_sort(items.begin(), items.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("time")).toString() > b.toMap().value(QStringLiteral("time")).toString();
    });
}

QVariantMap WorkBoardFeed::counted(const QVariantList &items)
{
    return { { QStringLiteral("count"), items.size() }, { QStringLiteral("list"), items } };
}

QString WorkBoardFeed::featureName(int funcType)
{
    auto *functions
        = qobject_cast<FuncListTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("funclist")));
    return functions ? functions->getFunctionName(funcType) : QString();
}

namespace {

// The fields are filled by position, so this list must follow the order in which Kind declares
// them. The caption is the feature's name with the translated suffix behind it.
WorkBoardFeed::Kind kindOf(const WorkBoardFeed::Feature &feature, const char *suffix)
{
    return { WorkBoardFeed::featureName(feature.funcType) + QCoreApplication::translate("WorkBoardFeed", suffix),
        feature.idRole, QStringLiteral("caption"), feature.picture, feature.type, feature.spanText };
}

} // namespace

QVariantList WorkBoardFeed::openItems(const QAbstractItemModel *open, const QString &date, const Feature &feature)
{
    return items(open, OfficeDetails::day(date), Pick::Open, kindOf(feature, "-待办"));
}

QVariantList WorkBoardFeed::handledItems(
    const QAbstractItemModel *done, const QAbstractItemModel *open, const QString &date, const Feature &feature)
{
    const QDate day = OfficeDetails::day(date);
    // Two sources are joined: done items last changed on the day, and open ones that start on it,
    // marked as new. An item starting that day can therefore also appear among openItems for the
    // same model.
    return items(done, day, Pick::ChangedOnDay, kindOf(feature, "-完成"))
        + items(open, day, Pick::StartingOnDay, kindOf(feature, "-新建"));
}
