#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>

#include <functional>

// Paging shared by the chat list models: pages of pageSize() rows, counted from 1, a fresh result
// opening on its last page, and an optional day filter.
class MsgAbstractListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit MsgAbstractListModel(QObject *parent = nullptr);

    Q_INVOKABLE void firstPage();
    Q_INVOKABLE void prePage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void lastPage();
    // An invalid date clears the filter.
    Q_INVOKABLE void changeDate(QDate date);
    Q_INVOKABLE int currentPage() const { return m_currentPage; }
    Q_INVOKABLE int totalPage() const { return m_totalPage; }
    int pageSize() const { return m_pageSize; }
    int totalCount() const { return m_totalCount; }
    QString date() const { return m_date; }

    // Takes a new result of count rows; the number of pages.
    int init(const int &count);

    virtual void refresh() = 0;
    // Counts again but stays on the page shown (the last one when that page is gone): a record
    // deleted from the page leaves the reader where he was.
    void refreshKeepingPage();
    virtual QModelIndex mapToSource(const QModelIndex &index) const = 0;
    // The message id of the shown record with that row id (roles "id" and "msgid"); empty when
    // the list does not show it.
    QString msgIdOfRecord(int id) const;

protected:
    // Reveals up to seven more of the available rows after the revealed ones, as inserted rows.
    void revealMore(int available, int &revealed);
    // Runs grow, which loads older rows into source (the table whose rows, from its first, this
    // list shows the revealed ones of): the rows it inserts join the list where they go, so a
    // view keeps its place, and are revealed; should the source be read anew, the list is. What
    // grow answers.
    int growShown(QAbstractItemModel *source, int &revealed, const std::function<int()> &grow);
    // "hh:mm:ss" for today, "yyyy/MM/dd hh:mm:ss" for any other day.
    static QString displayTime(const QDateTime &datetime);

    // Called inside the reset that turns to another page, the new page already current.
    virtual void pageTurned() {}

private:
    void showPage(int page);

    const int m_pageSize = 10;
    int m_totalCount = 0;
    int m_currentPage = 0;
    int m_totalPage = 0;
    // The page the next init() keeps; 0 for the last page.
    int m_keptPage = 0;
    QString m_date;
};
