#pragma once

#include <QDate>
#include <QWidget>

class HistoryRecordsList;
class MsgAbstractListModel;
class PushButton;
class QCalendarWidget;
class QLabel;

// The history page of a conversation (kind 0 a colleague, any other a circle): ten records a page
// with a date row per day, a paging bar with the page counter, and a calendar that narrows the
// pages to one day. The history model is the one its controller keeps for the conversation.
class MsgRecordWidget : public QWidget
{
    Q_OBJECT

public:
    MsgRecordWidget(QString id, int kind, QWidget *parent = nullptr);
    ~MsgRecordWidget() override;

    HistoryRecordsList *list() const { return m_list; }
    MsgAbstractListModel *model() const { return m_model; }
    QCalendarWidget *calendar() const { return m_calendar; }
    QString counterText() const;
    QString dateText() const;
    PushButton *calendarButton() const { return m_btnCalendar; }
    PushButton *firstButton() const { return m_btnFirst; }
    PushButton *previousButton() const { return m_btnPrevious; }
    PushButton *nextButton() const { return m_btnNext; }
    PushButton *lastButton() const { return m_btnLast; }

public slots:
    void slot_btnCalendarClicked();
    void slot_btnFirstPageClicked();
    void slot_btnPrePageClicked();
    void slot_btnNextPageClicked();
    void slot_btnLastPageClicked();
    void slot_onCalendarWidgetClicked(QDate date);

private slots:
    void followSoon();

private:
    void InitMsgRecordWidgetLayout();
    void InitMsgRecordData();
    void InitConnectSignals();
    // Counter, buttons and rows after the page changed.
    void showPage();
    void setButtons();
    void closeCalendar();
    // What reaches the conversation reaches the open page too: the page showing the newest records
    // takes the new ones in (those of the day it shows), any other page keeps its place and counts
    // them; a record deleted in the chat leaves the page. Once per turn of the event loop, however
    // many come.
    void followChat();
    void takeInArrivals();
    // The day the page shows, in the date label and marked in the calendar.
    void showDay(const QDate &day);

    QLabel *m_title = nullptr;
    HistoryRecordsList *m_list = nullptr;
    PushButton *m_btnCalendar = nullptr;
    PushButton *m_btnFirst = nullptr;
    PushButton *m_btnPrevious = nullptr;
    PushButton *m_btnNext = nullptr;
    PushButton *m_btnLast = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_counterLabel = nullptr;
    MsgAbstractListModel *m_model = nullptr;
    QString m_id;
    int m_kind;
    int m_currentPage = 0;
    int m_pageCount = 0;
    QDate m_day;
    QCalendarWidget *m_calendar = nullptr;
    bool m_arrivalsDue = false;
};
