#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QAbstractItemModel;

// The work-board items of one feature's list, walked in list order. Rows are read by role name:
// "startdate", "enddate" and "lastdate" as "yyyy-MM-dd hh:mm:ss" texts, the id and the content
// from the roles the kind names.
class WorkBoardFeed
{
public:
    struct Kind
    {
        QString caption;
        QString idRole;
        QString contentRole;
        QString picture;
        QString type;
        // The time of an open item on a day inside its period ("今日" or "全天").
        QString spanText;
        // Content cut to the first line of at most 12 characters (calendar entries).
        bool firstLineOnly = false;
        int idIsString = 0;
    };

    enum class Pick {
        // Rows covering the day; time of the end, the start or the span text.
        Open,
        // Rows covering the day, last changed on it; time of the last change.
        ChangedOnDay,
        // Rows covering the day that start on it; time of the last change.
        StartingOnDay,
    };

    // A plan-like feature: its function type (for the caption), id role, picture, kind and the time
    // of an open item inside its period.
    struct Feature
    {
        int funcType;
        QString idRole;
        QString picture;
        QString type;
        QString spanText;
    };

    static QVariantList items(const QAbstractItemModel *model, const QDate &day, Pick pick, const Kind &kind);
    // The open items of a day "yyyyMMdd" ("-待办").
    static QVariantList openItems(const QAbstractItemModel *open, const QString &date, const Feature &feature);
    // The finished ones last changed on a day ("-完成"), then the open ones starting on it ("-新建").
    static QVariantList handledItems(
        const QAbstractItemModel *done, const QAbstractItemModel *open, const QString &date, const Feature &feature);
    static QVariantMap item(const QString &caption, const QVariant &content, const QVariant &msgid, const QString &time,
        const QString &picture, const QString &type, int idIsString);
    // A list text "yyyy-MM-dd hh:mm:ss" (also with a "T" between date and time); invalid otherwise.
    static QDateTime moment(const QVariant &text);
    // "hh:mm" of a list text; empty when it is no valid time.
    static QString clock(const QVariant &text);
    // The first line of a text, cut to at most 12 characters.
    static QString firstLine(const QString &text);
    // Work-board order: greater "time" texts first ("全天", "今日", then the latest clock time).
    static void sort(QVariantList &items);
    // The caption the organisation's function list gives a feature type; empty when none.
    static QString featureName(int funcType);
    // {"count", "list"}.
    static QVariantMap counted(const QVariantList &items);
};
