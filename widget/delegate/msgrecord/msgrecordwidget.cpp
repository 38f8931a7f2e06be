#include "msgrecordwidget.h"

#include "chatcontrollerwidget.h"
#include "circlecontrollerwidget.h"
#include "circlemsgbaselistmodel.h"
#include "historyrecordslist.h"
#include "msgabstractlistmodel.h"
#include "msgbaselistmodel.h"
#include "pushbutton.h"

#include <QCalendarWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include <utility>

namespace {
const QString Images = QStringLiteral(":/widget/components/images/");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

QString calendarStyleSheet()
{
    QFile sheet(QStringLiteral(":/qss/historycalendar.qss"));
    return sheet.open(QIODevice::ReadOnly) ? QString::fromUtf8(sheet.readAll()) : QString();
}
} // namespace

MsgRecordWidget::MsgRecordWidget(QString id, int kind, QWidget *parent)
    : QWidget(parent)
    , m_id(id)
    , m_kind(kind)
{
    InitMsgRecordWidgetLayout();
    InitMsgRecordData();
    InitConnectSignals();
    followChat();
}

MsgRecordWidget::~MsgRecordWidget() = default;

void MsgRecordWidget::InitMsgRecordWidgetLayout()
{
    setMinimumWidth(360);
    m_title = new QLabel(QStringLiteral("聊天记录"), this);
    m_list = new HistoryRecordsList(m_id, m_kind == 0 ? 0 : 1, this);
    m_list->setObjectName(QStringLiteral("msgListWidget"));
    m_btnCalendar = new PushButton(Images + QStringLiteral("calendar-normal.png"), QStringLiteral("日历"), this);
    m_btnFirst = new PushButton(Images + QStringLiteral("firstpage-normal.png"), QStringLiteral("首页"), this);
    m_btnPrevious = new PushButton(Images + QStringLiteral("prepage-normal.png"), QStringLiteral("上一页"), this);
    m_btnNext = new PushButton(Images + QStringLiteral("nextpage-normal.png"), QStringLiteral("下一页"), this);
    m_btnLast = new PushButton(Images + QStringLiteral("lastpage-normal.png"), QStringLiteral("尾页"), this);
    m_dateLabel = new QLabel(this);
    m_dateLabel->setObjectName(QStringLiteral("historyDate"));
    m_counterLabel = new QLabel(this);
    m_counterLabel->setObjectName(QStringLiteral("historyCounter"));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(m_btnCalendar, 0, Qt::AlignLeft);
    bar->addWidget(m_dateLabel);
    bar->addStretch();
    bar->addWidget(m_btnFirst);
    bar->addWidget(m_btnPrevious);
    bar->addWidget(m_counterLabel);
    bar->addWidget(m_btnNext);
    bar->addWidget(m_btnLast, 0, Qt::AlignRight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_title);
    layout->addWidget(m_list);
    layout->addLayout(bar);
}

void MsgRecordWidget::InitMsgRecordData()
{
    m_model = m_list->model();
    // The model keeps the day chosen on an earlier page of the conversation: that day shows.
    const QDate kept = m_model ? QDate::fromString(m_model->date(), DateFormat) : QDate();
    showDay(kept.isValid() ? kept : QDate::currentDate());
    if (m_model)
        m_model->refresh();
    showPage();
}

void MsgRecordWidget::InitConnectSignals()
{
    connect(m_btnCalendar, &QPushButton::clicked, this, &MsgRecordWidget::slot_btnCalendarClicked);
    connect(m_btnFirst, &QPushButton::clicked, this, &MsgRecordWidget::slot_btnFirstPageClicked);
    connect(m_btnPrevious, &QPushButton::clicked, this, &MsgRecordWidget::slot_btnPrePageClicked);
    connect(m_btnNext, &QPushButton::clicked, this, &MsgRecordWidget::slot_btnNextPageClicked);
    connect(m_btnLast, &QPushButton::clicked, this, &MsgRecordWidget::slot_btnLastPageClicked);
}

void MsgRecordWidget::followChat()
{
    QObject *chat = nullptr;
    if (m_kind == 0)
        chat = ChatControllerWidget::getInstance()->getModel(m_id, 0);
    else
        chat = CircleControllerWidget::getInstance()->getMsgModel(m_id, 0);
    if (!chat)
        return;
    // A record joins the chat when it is stored, or once it shows (a file at the end of its
    // transfer); its bubble changes with its state; it leaves when it is deleted (in the chat or
    // here: a page read again without it stays where it is).
    connect(chat, SIGNAL(sigAddItemToList(QString, int)), this, SLOT(followSoon()));
    connect(chat, SIGNAL(sigUpdateItem(QString)), this, SLOT(followSoon()));
    connect(chat, SIGNAL(sigUpdateList()), this, SLOT(followSoon()));
    connect(chat, SIGNAL(sigRemoveItem(QString)), this, SLOT(followSoon()));
    if (auto *records = qobject_cast<MsgBaseListModel *>(chat)) {
        connect(records, &MsgBaseListModel::sigAddItemsToList, this, &MsgRecordWidget::followSoon);
        // A delivery report changes the chat's row in place.
        connect(records, &QAbstractItemModel::dataChanged, this, &MsgRecordWidget::followSoon);
    }
}

void MsgRecordWidget::followSoon()
{
    if (std::exchange(m_arrivalsDue, true))
        return;
    QMetaObject::invokeMethod(this, &MsgRecordWidget::takeInArrivals, Qt::QueuedConnection);
}

void MsgRecordWidget::takeInArrivals()
{
    m_arrivalsDue = false;
    if (!m_model)
        return;
    if (m_model->currentPage() >= m_model->totalPage())
        m_model->refresh();
    else
        m_model->refreshKeepingPage();
    showPage();
}

QString MsgRecordWidget::counterText() const
{
    return m_counterLabel->text();
}

QString MsgRecordWidget::dateText() const
{
    return m_dateLabel->text();
}

void MsgRecordWidget::showDay(const QDate &day)
{
    m_day = day;
    m_dateLabel->setText(day.toString(DateFormat));
}

// The page the model shows: one rule for opening, every page move and a chosen day.
void MsgRecordWidget::showPage()
{
    m_currentPage = m_model ? m_model->currentPage() : 0;
    m_pageCount = m_model ? m_model->totalPage() : 0;
    m_counterLabel->setText(QStringLiteral("%1/%2").arg(m_currentPage).arg(m_pageCount));
    setButtons();
    m_list->refreshListWidget();
}

void MsgRecordWidget::setButtons()
{
    const bool back = m_currentPage >= 2;
    const bool forward = m_currentPage < m_pageCount;
    m_btnFirst->setEnabled(back);
    m_btnPrevious->setEnabled(back);
    m_btnNext->setEnabled(forward);
    m_btnLast->setEnabled(forward);
}

void MsgRecordWidget::slot_btnFirstPageClicked()
{
    if (m_model)
        m_model->firstPage();
    showPage();
}

void MsgRecordWidget::slot_btnPrePageClicked()
{
    if (m_model)
        m_model->prePage();
    showPage();
}

void MsgRecordWidget::slot_btnNextPageClicked()
{
    if (m_model)
        m_model->nextPage();
    showPage();
}

void MsgRecordWidget::slot_btnLastPageClicked()
{
    if (m_model)
        m_model->lastPage();
    showPage();
}

void MsgRecordWidget::closeCalendar()
{
    if (!m_calendar)
        return;
    m_calendar->hide();
    m_calendar->deleteLater();
    m_calendar = nullptr;
}

void MsgRecordWidget::slot_btnCalendarClicked()
{
    if (m_calendar) {
        closeCalendar();
        return;
    }
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("historyCalendar"));
    // Month and weekday names in Chinese whatever the system's locale. A locale set on a built
    // calendar moves its weeks and leaves the selection on the cell it had, a day off: the day is
    // chosen after it.
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setSelectedDate(m_day);
    m_calendar->setStyleSheet(calendarStyleSheet());
    // As large as its content asks, its bottom just above the button, kept inside the page.
    const QSize size = m_calendar->sizeHint();
    const QRect button = m_btnCalendar->geometry();
    const int left = qBound(0, button.left(), qMax(0, width() - size.width()));
    const int top = qMax(0, button.top() - 1 - size.height());
    m_calendar->setGeometry(left, top, size.width(), size.height());
    connect(m_calendar, &QCalendarWidget::clicked, this, &MsgRecordWidget::slot_onCalendarWidgetClicked);
    m_calendar->show();
    m_calendar->raise();
}

void MsgRecordWidget::slot_onCalendarWidgetClicked(QDate date)
{
    closeCalendar();
    showDay(date);
    if (m_model)
        m_model->changeDate(date);
    showPage();
}
