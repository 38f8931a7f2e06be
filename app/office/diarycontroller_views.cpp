/*
 * Answers the views from the own list m_mine, the feed list m_feed and, for the last stored diary
 * and for comments, the tables directly. The two lists show what their last refresh loaded, while
 * table reads also see rows stored since. Diaries are matched to a day by the text of the creation
 * role and looked up by dailylogid. A missing row or table gives empty values or a zero count, not
 * an error.
 */
#include "diarycontroller.h"

#include "cdatabase.h"
#include "diarylistmodel.h"
#include "diaryrefertablemodel.h"
#include "diarytablemodel.h"
#include "workboardfeed.h"

// The read side for the views: the own diaries of a day, one diary, the addressees of the newest,
// the feed's first author and the comments of a diary.

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

QVariant roleValue(const DiaryListModel *model, int row, int role)
{
    return model->data(model->index(row), role);
}

QVariantMap rowMap(const DiaryListModel *model, int row, const QList<QPair<const char *, int>> &keys)
{
    QVariantMap map;
    for (const auto &entry : keys)
        map.insert(key(entry.first), roleValue(model, row, entry.second));
    return map;
}

// Whether a row's creation (a day text "yyyy-MM-dd …") lies on a day "yyyyMMdd".
bool createdOn(const DiaryListModel *model, int row, const QString &date)
{
    // The first ten characters hold the date: "2024-03-05 …" becomes "20240305". A text that does
    // not parse gives an empty string, which matches no real day.
    const QString created = roleValue(model, row, DiaryListModel::CreateDateRole).toString().left(10);
    return QDate::fromString(created, QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("yyyyMMdd")) == date;
}

// Splitting an empty text would give a list with one empty entry, so that case is taken out first.
QStringList splitList(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(':'));
}

DiaryReferTableModel *commentTable()
{
    return qobject_cast<DiaryReferTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("diaryrefer")));
}

} // namespace

// Row 0 is the newest created, given the order that refresh loads. With an empty list the index is
// invalid and the map still has its keys, each with an empty value, so test a value and not the
// map's size.
QVariantMap DiaryController::getLastDiary()
{
    using R = DiaryListModel;
    return rowMap(m_mine, 0,
        { { "caption", R::CaptionRole }, { "content", R::ContentRole }, { "userlist", R::UserListRole },
            { "refercount", R::ReferCountRole }, { "diaryid", R::DiaryIdRole }, { "editstatus", R::EditStatusRole },
            { "phone", R::PhoneRole }, { "dailylogid", R::DailyLogIdRole }, { "dailylogtype", R::DailyLogTypeRole },
            { "circlelist", R::CircleListRole } });
}

QVariantMap DiaryController::getDayDiarys(QString date)
{
    using R = DiaryListModel;
    QVariantList days;
    for (int row = 0; row < m_mine->rowCount(); ++row) {
        if (createdOn(m_mine, row, date)) {
            // "diaryid" carries the dailylogid here, the id by which getOneDiary looks a diary up;
            // getLastDiary and getOneDiary put DiaryIdRole under the same key.
            days << rowMap(m_mine, row,
                { { "caption", R::CaptionRole }, { "content", R::ContentRole }, { "diaryid", R::DailyLogIdRole },
                    { "editstatus", R::EditStatusRole } });
        }
    }
    return { { key("datelist"), days }, { key("count"), days.size() } };
}

QVariantMap DiaryController::getOneDiary(QString id)
{
    using R = DiaryListModel;
    QVariantMap found;
    // The last of several rows with one id wins.
    for (int row = 0; row < m_mine->rowCount(); ++row) {
        if (roleValue(m_mine, row, R::DailyLogIdRole).toString() != id)
            continue;
        found = rowMap(m_mine, row,
            { { "caption", R::CaptionRole }, { "createdate", R::LastDateRole }, { "content", R::ContentRole },
                { "userlist", R::UserListRole }, { "refercount", R::ReferCountRole }, { "diaryid", R::DiaryIdRole },
                { "editstatus", R::EditStatusRole }, { "dailylogid", R::DailyLogIdRole },
                { "dailylogtype", R::DailyLogTypeRole }, { "circlelist", R::CircleListRole } });
    }
    return found;
}

// Builds one work board item per own diary created on the day. The time comes from createdAt,
// since the role text used for the day test has none, and stays empty when that date is invalid.
QVariantList DiaryController::getHandledDiarys(QString date)
{
    const QString caption = WorkBoardFeed::featureName(3) + tr("-新建");
    QVariantList items;
    for (int row = 0; row < m_mine->rowCount(); ++row) {
        if (!createdOn(m_mine, row, date))
            continue;
        const QDateTime created = m_mine->createdAt(row);
        items << WorkBoardFeed::item(caption, roleValue(m_mine, row, DiaryListModel::CaptionRole),
            roleValue(m_mine, row, DiaryListModel::DailyLogIdRole),
            created.isValid() ? created.toString(QStringLiteral("hh:mm")) : QString(),
            QStringLiteral("../views/images/diaryalert.png"), QStringLiteral("diary"), 1);
    }
    return items;
}

void DiaryController::refershModel()
{
    m_feed->refresh();
}

// Reads the table and not m_mine, so neither the list's filter nor its last refresh matters.
QVariantMap DiaryController::getLastDiaryFromLocal()
{
    DiaryTableModel *diaries = table();
    return diaries ? diaries->getLastDiaryFromLocal() : QVariantMap();
}

QString DiaryController::getOneUserPhone()
{
    return m_feed->rowCount() < 1 ? QString() : roleValue(m_feed, 0, DiaryListModel::PhoneRole).toString();
}

int DiaryController::otherDiariesCount()
{
    return m_feed->rowCount();
}

// Gives the addressees of the last stored diary as the stored texts, "a:b" giving two; the list
// model's role would give employee records instead.
QStringList DiaryController::getUserList()
{
    return splitList(getLastDiaryFromLocal().value(key("userlist")).toString());
}

QStringList DiaryController::getCircleList()
{
    return splitList(getLastDiaryFromLocal().value(key("circlelist")).toString());
}

QVariantList DiaryController::getOneDiaryRefers(QString ekid, int diaryid)
{
    DiaryReferTableModel *comments = commentTable();
    return comments ? comments->getDiaryRefersByEkid(ekid, diaryid) : QVariantList();
}

int DiaryController::getOneDiaryRefersCount(QString ekid, int diaryid)
{
    DiaryReferTableModel *comments = commentTable();
    return comments ? comments->getDiaryReferCountByEkid(ekid, diaryid) : 0;
}

void DiaryController::setShowDetailsDiary(bool isshowdetails)
{
    m_showDetails = isshowdetails;
}

bool DiaryController::getShowDetailsDiary()
{
    return m_showDetails;
}

// Forgets the colleague and the details flag but leaves the loaded lists as they are.
void DiaryController::clearDiaryController()
{
    m_colleaguePhone.clear();
    m_showDetails = false;
}
