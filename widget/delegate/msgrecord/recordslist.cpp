#include "recordslist.h"

#include "chatcontrollerwidget.h"
#include "chatmsgtype.h"
#include "chatwarnwidget.h"
#include "circlecontrollerwidget.h"
#include "circlemsgbaselistmodel.h"
#include "datetimeitemwidget.h"
#include "eklog.h"
#include "memberchatrecordwidget.h"
#include "msgbaselistmodel.h"
#include "recordactions.h"
#include "recordsystemnotice.h"
#include "threadsingleton.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtEndian>

#include <type_traits>
#include <utility>

const int RecordsList::m_s_spacing = 6;
const int RecordsList::m_s_showTimeInterval = 300;
const QString RecordsList::m_s_HistoryTextDescribe = QStringLiteral("--以上是历史消息--");

namespace {

const int PromptMs = 5000;
const int MoreGuardMs = 2000;
const int MoreRecords = 5;
const int ArrivalsTurnMs = 30;
// A record row's time, under this role of its item.
const int RecordTimeRole = Qt::UserRole + 1;
// What a record row is made of (the fields it reads but its state), and its state, which an update
// shows in place, under these roles of its item: a digest of each (a row kept for every record of a
// long conversation holds no copy of its text).
const int RecordMadeOfRole = Qt::UserRole + 2;
const int RecordStateRole = Qt::UserRole + 3;
// A record or notice row's message id, and the model's row of its record when the row was put (a
// hint: the model's rows move).
const int RecordMsgIdRole = Qt::UserRole + 4;
const int RecordModelRowRole = Qt::UserRole + 5;
// The height a row whose widget is not made yet takes before any record row was made.
const int UnmadeRowHeight = 56;
// Rows farther from the view than this many heights of it give their widgets back (a list that
// only hid them kept a widget for every record that ever came into view); their heights stay.
const int KeptScreens = 2;

QVariantList fieldsOf(int type, const QModelIndex &index, std::initializer_list<RecordField> fields)
{
    QVariantList values;
    for (RecordField field : fields) {
        const int role = recordRole(type, field);
        values << (role < 0 ? QVariant() : index.data(role));
    }
    return values;
}

quint64 digestOf(const QVariantList &values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << values;
    return qFromLittleEndian<quint64>(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).constData());
}

// A one-to-one row shows no sender's name.
quint64 madeOf(int type, const QModelIndex &index)
{
    return digestOf(fieldsOf(type, index,
                        { RecordField::Id, RecordField::MsgId, RecordField::MsgType, RecordField::Sender,
                            RecordField::Send, RecordField::Content, RecordField::AtUserNames })
        + (type == WIDGET_CIRCLE ? fieldsOf(type, index, { RecordField::MsgName }) : QVariantList()));
}

quint64 stateOf(int type, const QModelIndex &index)
{
    return digestOf(fieldsOf(type, index, { RecordField::MsgState, RecordField::Sign, RecordField::RealDatetime }));
}

ChatControllerWidget *chat()
{
    return ChatControllerWidget::getInstance();
}

} // namespace

RecordsList::RecordsList(const USERDATA &userData, QWidget *parent)
    : QListWidget(parent)
    , m_type(userData.type)
    , m_id(userData.id)
    , m_lastTimeRow(QDateTime::fromSecsSinceEpoch(0))
{
    setObjectName(QStringLiteral("recordsList"));
    setMinimumWidth(440);
    setStyleSheet(QStringLiteral("background-color:transparent"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::NoFocus);
    setViewportMargins(10, 0, 10, 0);
    setSpacing(m_s_spacing);
    setMinimumSize(320, 130);
    setMinimumWidth(440);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &RecordsList::changeSendingToFailed, &ThreadSingleton::getInstance()->m_dataBaseThread,
        &DataBaseThread::slot_onChangeSendingToFailed);
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atBottom = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, &RecordsList::_keepAtBottom);
    init();
    connect(this, &QWidget::customContextMenuRequested, this, &RecordsList::_onCustomContextMenuRequested);
    showBeatedMsg();
}

RecordsList::~RecordsList()
{
    clearListWidget();
    delete m_menu;
}

void RecordsList::init()
{
    if (m_type == WIDGET_ONE_TO_ONE)
        _bindModel(chat()->getModel(m_id, 0));
    else if (m_type == WIDGET_CIRCLE)
        _bindModel(CircleControllerWidget::getInstance()->getMsgModel(m_id, 0));
    _rememberUnread();
    // The stored records show at once (the model was just read); the service's history, when it
    // answers, rebuilds them.
    _rebuildRows();
}

void RecordsList::_rememberUnread()
{
    _refreshModel();
    if (!m_model)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (!index.data(recordRole(m_type, RecordField::Send)).toBool()
            && !index.data(recordRole(m_type, RecordField::Read)).toBool())
            m_unreadAtOpen.insert(index.data(recordRole(m_type, RecordField::MsgId)).toString());
    }
}

void RecordsList::_addHistoryMarker()
{
    int firstUnread = -1;
    for (int row = 0; row < count() && firstUnread < 0; ++row) {
        if (itemKind(row) == RecordItem && m_unreadAtOpen.contains(item(row)->data(RecordMsgIdRole).toString()))
            firstUnread = row;
    }
    if (firstUnread < 0) {
        // Nothing new yet: the marker waits for the first record that comes, rather than closing
        // the list below the newest message.
        m_markerPending = true;
        return;
    }
    // The marker goes above the first new record's time row too.
    int at = firstUnread;
    if (at > 0 && itemKind(at - 1) == TimeItem)
        --at;
    bool seenBefore = false;
    for (int row = 0; row < at; ++row)
        seenBefore = seenBefore || itemKind(row) == RecordItem;
    if (!seenBefore)
        return;
    auto *entry = new QListWidgetItem;
    insertItem(at, entry);
    _putWidget(entry, new DateTimeItemWidget(m_s_HistoryTextDescribe, this), HistoryMarkerItem);
}

template <typename Model>
void RecordsList::_bindModel(Model *model)
{
    if (!model)
        return;
    m_model = model;
    model->changeSendingToFailed();
    emit changeSendingToFailed(m_id, m_type);
    connect(model, &Model::sigAddItemToList, this, &RecordsList::_onAddItemToList);
    if constexpr (std::is_same_v<Model, MsgBaseListModel>)
        connect(model, &Model::sigAddItemsToList, this, &RecordsList::_onAddItemsToList);
    connect(model, &Model::sigUpdateItem, this, &RecordsList::_onUpdateItem);
    connect(model, &QAbstractItemModel::dataChanged, this, &RecordsList::_onRecordsChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &RecordsList::_onRecordsMoved);
    connect(model, &Model::sigUpdateList, this, &RecordsList::onUpdateList);
    connect(model, &Model::sigClearList, this, &RecordsList::onClearList);
    connect(model, &Model::sigRemoveItem, this, [this](const QString &msgId) { _onDelItem(msgId, false); });
}

QAbstractItemModel *RecordsList::model() const
{
    return m_model;
}

void RecordsList::_refreshModel()
{
    if (m_model)
        m_model->refresh();
}

// A row is never wider than the viewport once it has a size: the right edge (the own picture)
// would go under the scroll bar. Before, rows take the width the list has at the least.
int RecordsList::_rowWidth() const
{
    const int width = viewport()->testAttribute(Qt::WA_Resized) ? viewport()->width()
                                                                 : qMax(viewport()->width(), minimumWidth() - 20);
    return width - 2 * m_s_spacing;
}

void RecordsList::_putWidget(QListWidgetItem *item, QWidget *widget, int kind)
{
    item->setData(Qt::UserRole, kind);
    widget->setFixedWidth(_rowWidth());
    item->setSizeHint(widget->size());
    setItemWidget(item, widget);
    m_rowOfWidget.insert(widget, item);
    m_rowsShown.insert(widget);
    widget->installEventFilter(this);
}

bool RecordsList::eventFilter(QObject *watched, QEvent *event)
{
    const bool strip = watched && (watched == m_promptStrip || watched == m_atStrip);
    if (strip && (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize)) {
        _fitStrips();
        return QListWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Resize) {
        auto *widget = qobject_cast<QWidget *>(watched);
        QListWidgetItem *entry = widget ? m_rowOfWidget.value(widget) : nullptr;
        if (entry && entry->sizeHint().height() != widget->height())
            entry->setSizeHint(widget->size());
    }
    return QListWidget::eventFilter(watched, event);
}

// A list that showed its newest row goes on showing it when rows above grow (a picture that came,
// a text laid out at its width) or join while it is hidden, and when the viewport shrinks. A change
// run in a batch places the list itself.
void RecordsList::_keepAtBottom(int, int maximum)
{
    if (m_atBottom && !m_batching && !m_holdingRows)
        verticalScrollBar()->setValue(maximum);
}

// A strip shown over the top of the list pushes the rows down instead of covering the first.
void RecordsList::_fitStrips()
{
    int top = 0;
    for (QWidget *strip : { static_cast<QWidget *>(m_promptStrip), static_cast<QWidget *>(m_atStrip) }) {
        if (strip && strip->isVisibleTo(this))
            top = qMax(top, strip->height());
    }
    setViewportMargins(10, top, 10, 0);
}

int RecordsList::itemKind(int row) const
{
    const QListWidgetItem *entry = item(row);
    return entry ? entry->data(Qt::UserRole).toInt() : 0;
}

int RecordsList::rowOfMsgId(const QString &msgId) const
{
    if (!msgId.isEmpty()) {
        QListWidgetItem *entry = m_recordRows.value(msgId);
        return entry && entry->data(Qt::UserRole).toInt() == RecordItem ? row(entry) : -1;
    }
    for (int row = 0; row < count(); ++row) {
        if (itemKind(row) == RecordItem && item(row)->data(RecordMsgIdRole).toString() == msgId)
            return row;
    }
    return -1;
}

QString RecordsList::msgIdOfRow(int row) const
{
    const QListWidgetItem *entry = item(row);
    return entry ? entry->data(RecordMsgIdRole).toString() : QString();
}

void RecordsList::clearListWidget()
{
    for (int row = 0; row < count(); ++row) {
        if (QWidget *widget = itemWidget(item(row)))
            widget->deleteLater();
    }
    clear();
    m_recordRows.clear();
    m_rowOfWidget.clear();
    m_rowsShown.clear();
    m_unmade.clear();
}

// Record and notice rows are found by message id; the first row of an id keeps it.
void RecordsList::_track(QListWidgetItem *entry)
{
    const QString id = entry->data(RecordMsgIdRole).toString();
    if (!id.isEmpty() && !m_recordRows.contains(id))
        m_recordRows.insert(id, entry);
}

void RecordsList::initContextMenu()
{
    m_menu = new QMenu;
    connect(m_menu->addAction(QStringLiteral("清空")), &QAction::triggered, this, &RecordsList::onClearList);
    connect(m_menu->addAction(QStringLiteral("获取漫游消息")), &QAction::triggered, this, &RecordsList::_onGetRoamRecords);
}

void RecordsList::_onCustomContextMenuRequested(QPoint)
{
    if (!m_menu)
        initContextMenu();
    m_menu->popup(QCursor::pos());
}

RecordWidgetBase *RecordsList::createRecordWidget(QListWidgetItem *item, const QModelIndex &index)
{
    if (!item)
        return nullptr;
    const auto type = static_cast<WIDGET_TYPE>(m_type);
    _describeRecordRow(item, index);
    RecordWidgetBase *widget = nullptr;
    if (item->data(Qt::UserRole).toInt() == NoticeItem)
        widget = new RecordSystemNotice(type, index, this);
    else
        widget = new MemberChatRecordWidget(type, index, this);
    connect(widget, &RecordWidgetBase::sigDelete, this, qOverload<QString>(&RecordsList::_onDelItem));
    connect(widget, &RecordWidgetBase::sigClear, this, &RecordsList::onClearList);
    connect(widget, &RecordWidgetBase::sigGetRoamMsg, this, &RecordsList::_onGetRoamRecords);
    connect(widget, &RecordWidgetBase::sigResendMsg, this, &RecordsList::_onResendMsg);
    connect(widget, &RecordWidgetBase::sigReceiveMsg, this, &RecordsList::_onRerecvMsg);
    connect(widget, &RecordWidgetBase::sigContinueSendFile, this, &RecordsList::_onContinueSendFile);
    connect(widget, &RecordWidgetBase::sigContinueReceiveFile, this, &RecordsList::_onContinueReceiveFile);
    connect(widget, &RecordWidgetBase::sigOpenPictureWin, this, &RecordsList::_onOpenPictureWin);
    connect(widget, &RecordWidgetBase::sigReadReceiptMsg, this, &RecordsList::_onReadReceiptMsg);
    connect(widget, &RecordWidgetBase::sigWarning, this, &RecordsList::showPromptText);
    return widget;
}

void RecordsList::_describeRecordRow(QListWidgetItem *entry, const QModelIndex &index)
{
    const bool notice = index.data(recordRole(m_type, RecordField::MsgType)).toInt() == ChatMsgType::DownloadedNotice;
    entry->setData(Qt::UserRole, notice ? NoticeItem : RecordItem);
    entry->setData(RecordMsgIdRole, index.data(recordRole(m_type, RecordField::MsgId)));
    entry->setData(RecordModelRowRole, index.row());
    entry->setData(RecordMadeOfRole, madeOf(m_type, index));
    entry->setData(RecordStateRole, stateOf(m_type, index));
}

// A record row whose widget is made when it comes into view: it takes the height of the last
// record row made meanwhile.
void RecordsList::_putUnmade(QListWidgetItem *entry, const QModelIndex &index)
{
    _describeRecordRow(entry, index);
    entry->setSizeHint(QSize(_rowWidth(), m_madeRowHeight > 0 ? m_madeRowHeight : UnmadeRowHeight));
    m_unmade.insert(entry);
}

void RecordsList::_makeRow(QListWidgetItem *entry)
{
    if (!m_unmade.remove(entry))
        return;
    if (entry->data(Qt::UserRole).toInt() == TimeItem) {
        _putWidget(entry, new DateTimeItemWidget(formatDispalyTime(_recordTime(entry)), this), TimeItem);
        return;
    }
    const QModelIndex index = _modelIndexOf(
        entry->data(RecordMsgIdRole).toString(), entry->data(RecordModelRowRole).toInt());
    // A record the model no longer holds keeps its empty row until the list is rebuilt.
    if (!index.isValid())
        return;
    RecordWidgetBase *widget = createRecordWidget(entry, index);
    _putWidget(entry, widget, entry->data(Qt::UserRole).toInt());
    m_madeRowHeight = widget->height();
}

// The model's index of a record by message id, looked for outward from the row it had.
QModelIndex RecordsList::_modelIndexOf(const QString &msgId, int hint) const
{
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    const int rows = m_model ? m_model->rowCount() : 0;
    hint = qBound(0, hint, qMax(rows - 1, 0));
    for (int distance = 0; distance < rows; ++distance) {
        for (int row : { hint - distance, hint + distance }) {
            if (row < 0 || row >= rows || (distance == 0 && row != hint))
                continue;
            const QModelIndex index = m_model->index(row, 0);
            if (index.data(msgIdRole).toString() == msgId)
                return index;
        }
    }
    return QModelIndex();
}

bool RecordsList::_isContainMsgId(const QString &msgId, bool makeCurrent)
{
    const int row = rowOfMsgId(msgId);
    if (row >= 0 && makeCurrent)
        setCurrentRow(row);
    return row >= 0;
}

QListWidgetItem *RecordsList::addRecordItem(QModelIndex index, int pos)
{
    return _addRecordRow(index, pos, true);
}

QListWidgetItem *RecordsList::_addRecordRow(const QModelIndex &index, int pos, bool make)
{
    if (pos < -1 || pos > count())
        return nullptr;
    const QDateTime time = index.data(recordRole(m_type, RecordField::RealDatetime)).toDateTime();
    if (pos == -1) {
        if (m_lastTimeRow.secsTo(time) >= m_s_showTimeInterval) {
            insertDateTime(time, count());
            m_lastTimeRow = time;
        }
        if (count() == 0)
            m_firstRecordTime = time;
    }
    auto *entry = new QListWidgetItem;
    entry->setData(RecordTimeRole, time);
    if (!make) {
        _putUnmade(entry, index);
        insertItem(pos == -1 ? count() : pos, entry);
        _track(entry);
        return entry;
    }
    RecordWidgetBase *widget = createRecordWidget(entry, index);
    insertItem(pos == -1 ? count() : pos, entry);
    _putWidget(entry, widget, entry->data(Qt::UserRole).toInt());
    _track(entry);
    return entry;
}

void RecordsList::updateSpecifiedItem(int row, QString, const QModelIndex &index)
{
    QListWidgetItem *entry = item(row);
    auto *widget = qobject_cast<RecordWidgetBase *>(itemWidget(entry));
    if (entry && m_unmade.contains(entry)) {
        // Made from the model as it is then.
        _retime(row, index.data(recordRole(m_type, RecordField::RealDatetime)).toDateTime());
        _describeRecordRow(entry, index);
        return;
    }
    if (!entry || !widget)
        return;
    _retime(row, index.data(recordRole(m_type, RecordField::RealDatetime)).toDateTime());
    const int type = index.data(recordRole(m_type, RecordField::MsgType)).toInt();
    const bool send = index.data(recordRole(m_type, RecordField::Send)).toBool();
    if (type == 0 || type == 2 || (type == 1 && send)) {
        widget->updateRecord(index);
        entry->setSizeHint(widget->size());
        entry->setData(RecordStateRole, stateOf(m_type, index));
        return;
    }
    m_rowOfWidget.remove(widget);
    m_rowsShown.remove(widget);
    widget->deleteLater();
    RecordWidgetBase *fresh = createRecordWidget(entry, index);
    _putWidget(entry, fresh, entry->data(Qt::UserRole).toInt());
}

// A record's stored time moves when the service's receipt gives its own: the time row that this
// record opens shows the new time, as 消息记录 does.
void RecordsList::_retime(int row, const QDateTime &time)
{
    QListWidgetItem *entry = item(row);
    const QDateTime before = _recordTime(entry);
    entry->setData(RecordTimeRole, time);
    if (before == time || row == 0 || itemKind(row - 1) != TimeItem)
        return;
    item(row - 1)->setData(RecordTimeRole, time);
    if (auto *timeRow = qobject_cast<DateTimeItemWidget *>(itemWidget(item(row - 1))))
        timeRow->setText(formatDispalyTime(time));
    if (m_lastTimeRow == before)
        m_lastTimeRow = time;
}

void RecordsList::insertDateTime(const QDateTime &time, int pos)
{
    auto *row = new DateTimeItemWidget(formatDispalyTime(time), this);
    auto *entry = new QListWidgetItem;
    // Its widget is made again from it once given back.
    entry->setData(RecordTimeRole, time);
    insertItem(pos, entry);
    _putWidget(entry, row, TimeItem);
}

QString RecordsList::formatDispalyTime(const QDateTime &time) const
{
    if (time.daysTo(QDateTime::currentDateTime()) <= 0)
        return time.toString(QStringLiteral("hh:mm:ss"));
    return time.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

bool RecordsList::isShowTime(const QDateTime &time, bool fromLastTimeRow) const
{
    return (fromLastTimeRow ? m_lastTimeRow : m_firstRecordTime).secsTo(time) >= m_s_showTimeInterval;
}

bool RecordsList::hasMoreRecord()
{
    if (m_type == WIDGET_CIRCLE)
        return CircleControllerWidget::getInstance()->hasMoreRecord(m_id);
    return m_type == WIDGET_ONE_TO_ONE && chat()->hasMoreRecord(m_id);
}

void RecordsList::addHistroyText(int n)
{
    if (n != -1)
        return;
    auto *entry = new QListWidgetItem;
    addItem(entry);
    _putWidget(entry, new DateTimeItemWidget(m_s_HistoryTextDescribe, this), HistoryMarkerItem);
    setCurrentItem(entry);
}

void RecordsList::addMoreInfoItem()
{
    if (!hasMoreRecord())
        return;
    // A link-styled label (the main window's link control is not part of this view yet).
    auto *link = new QLabel(this);
    link->setObjectName(QStringLiteral("moreRecordsLink"));
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"more\" style=\"color:#0099ff\">查看更多消息</a>"));
    link->setAlignment(Qt::AlignCenter);
    link->setFixedHeight(link->sizeHint().height());
    connect(link, &QLabel::linkActivated, this, &RecordsList::_onGetMorMessage);
    auto *entry = new QListWidgetItem;
    // The label leaves the press to the list: a row it could make current would be scrolled back
    // into view a moment after the click, away from the place the older records kept.
    entry->setFlags(Qt::NoItemFlags);
    insertItem(0, entry);
    _putWidget(entry, link, MoreLinkItem);
}

// The marker that waited for something new goes above the first record appended below it.
void RecordsList::_appendPendingMarker()
{
    if (!std::exchange(m_markerPending, false))
        return;
    addHistroyText(-1);
}

void RecordsList::_onAddItemToList(QString strMsgId, int pos)
{
    if (strMsgId.isEmpty() || _isContainMsgId(strMsgId, false) || !m_model)
        return;
    _refreshModel();
    // Behind the records that came before it while the list was hidden.
    if (!m_arrived.isEmpty() && pos == -1) {
        _onAddItemsToList({ strMsgId });
        return;
    }
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(recordRole(m_type, RecordField::MsgId)).toString() != strMsgId)
            continue;
        if (pos == -1) {
            _joinRecord(index);
            return;
        }
        addRecordItem(index, pos);
        break;
    }
    setCurrentRow(count() - 1);
}

void RecordsList::_joinRecord(const QModelIndex &index)
{
    QListWidgetItem *entry = _placeRecord(index, true);
    if (entry && row(entry) == count() - 1)
        setCurrentRow(count() - 1);
}

QListWidgetItem *RecordsList::_placeRecord(const QModelIndex &index, bool make)
{
    int at = _rowOfNextShown(index);
    if (at < 0) {
        _appendPendingMarker();
        return _addRecordRow(index, -1, make);
    }
    if (at > 0 && itemKind(at - 1) == TimeItem)
        --at;
    QListWidgetItem *entry = _addRecordRow(index, at, make);
    if (!entry)
        return nullptr;
    _placeTimeRows(at, _timeRowBefore(at));
    if (const int first = _firstRecordRow(); first >= 0)
        m_firstRecordTime = _recordTime(item(first));
    return entry;
}

int RecordsList::_rowOfNextShown(const QModelIndex &index) const
{
    // Most records join after every record shown: the model's row of the last one bounds the look.
    int last = count() - 1;
    while (last >= 0 && itemKind(last) != RecordItem && itemKind(last) != NoticeItem)
        --last;
    if (last < 0)
        return -1;
    const QModelIndex lastShown
        = _modelIndexOf(item(last)->data(RecordMsgIdRole).toString(), item(last)->data(RecordModelRowRole).toInt());
    const int bound = lastShown.isValid() ? lastShown.row() : m_model->rowCount() - 1;
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    for (int later = index.row() + 1; later <= bound; ++later) {
        if (QListWidgetItem *entry = m_recordRows.value(m_model->index(later, 0).data(msgIdRole).toString()))
            return row(entry);
    }
    return -1;
}

void RecordsList::_onRecordsMoved(const QModelIndex &, int first, int last, const QModelIndex &, int to)
{
    if (!m_model)
        return;
    const int moved = last - first + 1;
    const int now = to < first ? to : to - moved;
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    for (int at = now; at < now + moved && at < m_model->rowCount(); ++at) {
        const QModelIndex index = m_model->index(at, 0);
        const QString msgId = index.data(msgIdRole).toString();
        const int shown = rowOfMsgId(msgId);
        if (shown < 0 || m_arrived.contains(msgId))
            continue;
        const bool made = !m_unmade.contains(item(shown));
        _removeRecordRow(shown);
        // A record moved has not come: the marker that waits for one waits on.
        const bool markerPending = std::exchange(m_markerPending, false);
        _placeRecord(index, made);
        m_markerPending = markerPending;
    }
}

void RecordsList::_onAddItemsToList(const QStringList &msgIds)
{
    m_arrived += msgIds;
    if (!m_arrivalsDue)
        _showArrived();
}

void RecordsList::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    _showArrived();
}

// The rows join ArrivalsTurnMs at a time, the rest in the next turns of the event loop: a backlog of
// thousands does not hold the window. Only the rows in view get their widgets: the others get them
// when scrolled to. The list goes to its newest row once all have joined.
void RecordsList::_showArrived()
{
    m_arrivalsDue = false;
    if (m_arrived.isEmpty() || !m_model || !isVisible())
        return;
    QElapsedTimer turn;
    turn.start();
    int taken = 0;
    _inBatch([&] {
        while (taken < m_arrived.size() && turn.elapsed() < ArrivalsTurnMs) {
            const QString id = m_arrived.at(taken++);
            const QModelIndex index = id.isEmpty() || m_recordRows.contains(id) ? QModelIndex() : _arrivalIndex(id);
            if (!index.isValid())
                continue;
            m_lastArrival = index;
            _placeRecord(index, false);
        }
        m_moreArriving = taken < m_arrived.size();
    });
    m_moreArriving = false;
    m_arrived.erase(m_arrived.begin(), m_arrived.begin() + taken);
    if (m_arrived.isEmpty()) {
        setCurrentRow(count() - 1);
        return;
    }
    m_arrivalsDue = true;
    QMetaObject::invokeMethod(this, &RecordsList::_showArrived, Qt::QueuedConnection);
}

// Records come in the model's order, mostly: the next one stands right after the last one made,
// else among the newest rows.
QModelIndex RecordsList::_arrivalIndex(const QString &msgId) const
{
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    const int rows = m_model->rowCount();
    const int next = m_lastArrival.isValid() ? m_lastArrival.row() + 1 : rows;
    if (next < rows && m_model->index(next, 0).data(msgIdRole).toString() == msgId)
        return m_model->index(next, 0);
    for (int row = rows - 1; row >= 0; --row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(msgIdRole).toString() == msgId)
            return index;
    }
    return QModelIndex();
}

void RecordsList::_onUpdateItem(QString strMsgId)
{
    if (strMsgId.isEmpty() || !m_model)
        return;
    // A record still to be shown is made as the model has it then.
    if (m_arrived.contains(strMsgId)) {
        _refreshModel();
        return;
    }
    const int shown = rowOfMsgId(strMsgId);
    _refreshModel();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(recordRole(m_type, RecordField::MsgId)).toString() != strMsgId)
            continue;
        // A row updated where it stands leaves the view where the user scrolled it: making the
        // newest row current took a reader scrolled back to the bottom at each report, picture or
        // file state. A list at its bottom stays there as the row grows (_keepAtBottom).
        if (shown >= 0) {
            updateSpecifiedItem(shown, strMsgId, index);
            return;
        }
        _joinRecord(index);
        return;
    }
}

void RecordsList::_onRecordsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    for (int row = topLeft.row(); m_model && row <= bottomRight.row(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const QString msgId = index.data(msgIdRole).toString();
        if (msgId.isEmpty() || m_arrived.contains(msgId))
            continue;
        const int shown = rowOfMsgId(msgId);
        if (shown >= 0) {
            if (item(shown)->data(RecordStateRole).toULongLong() != stateOf(m_type, index))
                updateSpecifiedItem(shown, msgId, index);
            continue;
        }
        // A record whose row left while it goes again (a resend) comes back where the model has it.
        _joinRecord(index);
    }
}

void RecordsList::onUpdateList()
{
    _refreshModel();
    _rebuildRows();
}

// The rows as the model stands: a record row for each of its records in its order (one per
// message id), with the time rows the interval asks for. Rows of records shown stay where they
// are, their state brought up to date (a rebuild made every row again: seconds for a long
// conversation); the others are made anew.
void RecordsList::_rebuildRows()
{
    m_markerPending = false;
    if (!m_model) {
        m_lastTimeRow = QDateTime::fromSecsSinceEpoch(0);
        clearListWidget();
        m_arrived.clear();
        return;
    }
    // What came and waits for its row joins at the end as it would have.
    QVector<QModelIndex> records;
    QSet<QString> ids(m_arrived.begin(), m_arrived.end());
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const QString id = index.data(msgIdRole).toString();
        if (!ids.contains(id)) {
            ids.insert(id);
            records << index;
        }
    }
    // The rows kept, a list scrolled back stays where it stands (a record's state read again); a
    // list made anew, or one showing its newest row, goes to its newest row.
    bool madeAnew = false;
    _inBatch([this, &records, &madeAnew] {
        if (!_keepRowsShown(records)) {
            madeAnew = true;
            m_lastTimeRow = QDateTime::fromSecsSinceEpoch(0);
            clearListWidget();
            for (const QModelIndex &index : qAsConst(records))
                _addRecordRow(index, -1, false);
        }
    });
    if (count() > 0) {
        if (madeAnew || m_atBottom)
            setCurrentRow(count() - 1);
        _addHistoryMarker();
    }
    addMoreInfoItem();
    if (!m_arrivalsDue)
        _showArrived();
}

bool RecordsList::_keepRowsShown(const QVector<QModelIndex> &records)
{
    QHash<QString, int> place;
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    for (int i = 0; i < records.size(); ++i)
        place.insert(records.at(i).data(msgIdRole).toString(), i);
    // The rows that stay: records shown as the model has them, in its order.
    QVector<QListWidgetItem *> kept(records.size(), nullptr);
    QList<int> leaving;
    int last = -1;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = item(row);
        const int kind = itemKind(row);
        const bool record = kind == RecordItem || kind == NoticeItem;
        const QString msgId = entry->data(RecordMsgIdRole).toString();
        const int at = record ? place.value(msgId, -1) : -1;
        const bool stays = at > last && entry->data(RecordMadeOfRole).toULongLong() == madeOf(m_type, records.at(at));
        if (stays) {
            if (entry->data(RecordStateRole).toULongLong() != stateOf(m_type, records.at(at)))
                updateSpecifiedItem(row, msgId, records.at(at));
            kept[at] = entry;
            last = at;
            continue;
        }
        // A time row goes with the record under it; the marker and the link are made again.
        if (kind == TimeItem)
            continue;
        if (row > 0 && itemKind(row - 1) == TimeItem)
            leaving << row - 1;
        leaving << row;
    }
    if (last < 0)
        return false;
    for (int i = leaving.size() - 1; i >= 0; --i)
        _removeRow(leaving.at(i));
    // The others join before the next record in the model's order, above its time row.
    QListWidgetItem *next = nullptr;
    bool nextKept = false;
    for (int i = records.size() - 1; i >= 0; --i) {
        if (kept.at(i)) {
            next = kept.at(i);
            nextKept = true;
            continue;
        }
        int at = next ? row(next) : count();
        if (nextKept && at > 0 && itemKind(at - 1) == TimeItem)
            --at;
        next = addRecordItem(records.at(i), at);
        nextKept = false;
    }
    _placeTimeRows(0, QDateTime::fromSecsSinceEpoch(0), true);
    if (const int first = _firstRecordRow(); first >= 0)
        m_firstRecordTime = _recordTime(item(first));
    return true;
}

template <typename Change>
void RecordsList::_inBatch(Change change)
{
    const bool outer = !m_batching;
    m_batching = true;
    change();
    if (!outer)
        return;
    m_batching = false;
    if (std::exchange(m_geometriesStale, false))
        scheduleDelayedItemsLayout();
}

template <typename Change>
void RecordsList::_keepingPlace(Change change)
{
    QListWidgetItem *anchor = _topRecordShown();
    const int topBefore = anchor ? visualItemRect(anchor).top() : 0;
    const bool outer = !std::exchange(m_batching, true);
    change();
    doItemsLayout();
    if (anchor) {
        // The rows shown keep their places in the viewport: the content scrolls under them.
        m_holdingRows = true;
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + visualItemRect(anchor).top() - topBefore);
        m_holdingRows = false;
    }
    if (outer) {
        m_batching = false;
        m_geometriesStale = false;
        _placeRowsInView();
    }
}

QListWidgetItem *RecordsList::_topRecordShown() const
{
    for (int row = _firstRowReaching(0); row < count(); ++row) {
        if (itemKind(row) == RecordItem || itemKind(row) == NoticeItem)
            return item(row);
    }
    return nullptr;
}

int RecordsList::_firstRowReaching(int y) const
{
    const QAbstractItemModel *rows = QListWidget::model();
    int low = 0;
    int high = count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (visualRect(rows->index(middle, 0)).bottom() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void RecordsList::updateEditorGeometries()
{
    if (m_batching) {
        m_geometriesStale = true;
        return;
    }
    _placeRowsInView();
}

void RecordsList::scrollContentsBy(int dx, int dy)
{
    if (m_holdingRows) {
        viewport()->update();
        return;
    }
    QListWidget::scrollContentsBy(dx, dy);
    if (m_batching)
        m_geometriesStale = true;
    else
        _placeRowsInView();
}

void RecordsList::_placeRowsInView()
{
    // A layout still to come places the rows itself, through here.
    executeDelayedItemsLayout();
    _makeRowsInView();
    const QRect view = viewport()->rect();
    const QAbstractItemModel *rows = QListWidget::model();
    QStyleOptionViewItem option = viewOptions();
    QSet<QWidget *> inView;
    for (int row = _firstRowReaching(view.top()); row < count(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        if (visualRect(index).top() > view.bottom())
            break;
        if (QWidget *widget = indexWidget(index)) {
            _placeRow(index, widget, option);
            inView.insert(widget);
        }
    }
    // The others hide, wherever a change left them: each widget shown costs the painting, the
    // mouse's way to the widget under it and every scroll of the view.
    for (QWidget *widget : qAsConst(m_rowsShown)) {
        if (!inView.contains(widget))
            widget->hide();
    }
    m_rowsShown = inView;
    _freeRowsFarAway();
}

void RecordsList::_freeRowsFarAway()
{
    const QRect view = viewport()->rect();
    const int margin = KeptScreens * qMax(view.height(), 1);
    const QRect kept = view.adjusted(0, -margin, 0, margin);
    QList<QListWidgetItem *> far;
    for (auto made = m_rowOfWidget.cbegin(); made != m_rowOfWidget.cend(); ++made) {
        const int kind = made.value()->data(Qt::UserRole).toInt();
        const bool freed = kind == RecordItem || kind == NoticeItem || kind == TimeItem;
        if (freed && !visualItemRect(made.value()).intersects(kept) && !_holdsPopup(made.key()))
            far << made.value();
    }
    for (QListWidgetItem *entry : qAsConst(far))
        _freeRow(entry);
}

// A row whose menu is open keeps its widget until the menu closes (the menus are windows of their
// own: their entries belong to the bubble that opened them).
bool RecordsList::_holdsPopup(const QWidget *widget)
{
    const QWidget *popup = QApplication::activePopupWidget();
    for (const QAction *action : popup ? popup->actions() : QList<QAction *>()) {
        for (const QObject *owner = action->parent(); owner; owner = owner->parent()) {
            if (owner == widget)
                return true;
        }
    }
    return false;
}

void RecordsList::_freeRow(QListWidgetItem *entry)
{
    QWidget *widget = itemWidget(entry);
    if (!widget)
        return;
    m_rowOfWidget.remove(widget);
    m_rowsShown.remove(widget);
    widget->removeEventFilter(this);
    removeItemWidget(entry);
    widget->deleteLater();
    m_unmade.insert(entry);
}

// The rows in view get their widgets; the rows shown before keep their places (the newest at the
// bottom when the list showed it), rows that grew or shrank above them notwithstanding.
void RecordsList::_makeRowsInView()
{
    // A list showing its newest row while a backlog joins turn by turn shows another newest row at
    // each turn: the rows at its bottom get their widgets once all have joined, not at every turn
    // (on a loaded machine a turn takes fewer rows, and a thousand made a screen of widgets a turn).
    if ((m_arrivalsDue || m_moreArriving) && m_atBottom)
        return;
    const QAbstractItemModel *rows = QListWidget::model();
    for (int round = 0; round < 8 && !m_unmade.isEmpty(); ++round) {
        const QRect view = viewport()->rect();
        QList<QListWidgetItem *> unmade;
        QListWidgetItem *anchor = nullptr;
        for (int row = _firstRowReaching(view.top()); row < count(); ++row) {
            const QRect rect = visualRect(rows->index(row, 0));
            if (rect.top() > view.bottom())
                break;
            if (m_unmade.contains(item(row)))
                unmade << item(row);
            else if (!anchor && rect.top() >= view.top())
                anchor = item(row);
        }
        if (unmade.isEmpty())
            return;
        const int anchorTop = anchor ? visualItemRect(anchor).top() : 0;
        QScrollBar *bar = verticalScrollBar();
        const bool atBottom = bar->value() >= bar->maximum();
        const bool outer = !std::exchange(m_batching, true);
        for (QListWidgetItem *entry : qAsConst(unmade))
            _makeRow(entry);
        doItemsLayout();
        m_holdingRows = true;
        if (atBottom)
            bar->setValue(bar->maximum());
        else if (anchor)
            bar->setValue(bar->value() + visualItemRect(anchor).top() - anchorTop);
        m_holdingRows = false;
        m_atBottom = atBottom;
        if (outer) {
            m_batching = false;
            m_geometriesStale = false;
        }
    }
}

void RecordsList::_placeRow(const QModelIndex &index, QWidget *widget, QStyleOptionViewItem &option)
{
    option.rect = visualRect(index);
    if (!option.rect.isValid()) {
        widget->hide();
        return;
    }
    widget->show();
    itemDelegate(index)->updateEditorGeometry(widget, option, index);
}

void RecordsList::onClearList()
{
    if (count() == 0)
        return;
    RecordActions(m_type, m_id).clearWindow();
    clearListWidget();
    m_arrived.clear();
}

void RecordsList::_onDelItem(QString strMsgId, bool bRemoveTable)
{
    const int row = rowOfMsgId(strMsgId);
    if (row >= 0)
        _removeRecordRow(row);
    if (!bRemoveTable)
        return;
    // A record the model no longer holds has no row id to delete.
    const RecordActions actions(m_type, m_id);
    const QModelIndex index = actions.chatIndexOf(strMsgId);
    if (index.isValid())
        actions.deleteRecord(index.data(recordRole(m_type, RecordField::Id)).toInt());
}

// The time row above goes with the record; the records after it then follow the interval again
// from the last time row left, so that the next one keeps a time row when it needs one, and a
// record that comes later gets one as it would after a rebuild.
void RecordsList::_removeRecordRow(int row)
{
    int at = row;
    _removeRow(at);
    if (at > 0 && itemKind(at - 1) == TimeItem)
        _removeRow(--at);
    _placeTimeRows(at, _timeRowBefore(at));
}

// The time of the last time row above that row (the time of the record it opens); the epoch when
// there is none.
QDateTime RecordsList::_timeRowBefore(int row) const
{
    for (int above = row - 1; above >= 0; --above) {
        if (itemKind(above) == TimeItem && above + 1 < row)
            return _recordTime(item(above + 1));
    }
    return QDateTime::fromSecsSinceEpoch(0);
}

void RecordsList::_removeRow(int row)
{
    QListWidgetItem *entry = item(row);
    const QString msgId = entry->data(RecordMsgIdRole).toString();
    if (!msgId.isEmpty() && m_recordRows.value(msgId) == entry)
        m_recordRows.remove(msgId);
    m_unmade.remove(entry);
    if (QWidget *widget = itemWidget(entry)) {
        m_rowOfWidget.remove(widget);
        m_rowsShown.remove(widget);
        widget->deleteLater();
    }
    delete takeItem(row);
}

// A row's own delete request; a row already gone asks for nothing.
void RecordsList::_onDelItem(QString strMsgId)
{
    auto *asking = qobject_cast<QWidget *>(sender());
    if (asking && !m_rowOfWidget.contains(asking))
        return;
    _onDelItem(strMsgId, true);
}

void RecordsList::_onGetMorMessage()
{
    if (m_id.isEmpty() || !m_model)
        return;
    if (auto *circle = qobject_cast<CircleMsgBaseListModel *>(m_model.data()))
        circle->getMoreRecords(MoreRecords);
    else if (auto *chatModel = qobject_cast<MsgBaseListModel *>(m_model.data()))
        chatModel->getMoreRecords(0, MoreRecords);
    // A model that shows the loaded records at once needs no reload.
    if (m_model->canFetchMore(QModelIndex()))
        _refreshModel();
    if (_firstRecordRow() < 0)
        onUpdateList();
    else
        _keepingPlace([this] { _insertOlderRecords(); });
}

void RecordsList::_insertOlderRecords()
{
    const bool linkShown = itemKind(0) == MoreLinkItem;
    const int top = linkShown ? 1 : 0;
    const int msgIdRole = recordRole(m_type, RecordField::MsgId);
    const int timeRole = recordRole(m_type, RecordField::RealDatetime);
    // The new rows, oldest first: the records above the oldest one shown (those just loaded, and
    // any the model held before the list showed them), each after the time row the interval asks
    // for (an invalid index stands for a time row), joined to the list in one insertion.
    QVector<QModelIndex> block;
    QVector<QDateTime> times;
    QSet<QString> taken;
    QDateTime lastTimeRow = QDateTime::fromSecsSinceEpoch(0);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const QString id = index.data(msgIdRole).toString();
        if (m_recordRows.contains(id))
            break;
        if (!id.isEmpty() && taken.contains(id))
            continue;
        taken.insert(id);
        const QDateTime time = index.data(timeRole).toDateTime();
        if (lastTimeRow.secsTo(time) >= m_s_showTimeInterval) {
            block << QModelIndex();
            times << time;
            lastTimeRow = time;
        }
        block << index;
        times << time;
    }
    QStringList labels;
    for (int i = 0; i < block.size(); ++i)
        labels << QString();
    insertItems(top, labels);
    for (int i = 0; i < block.size(); ++i) {
        QListWidgetItem *entry = item(top + i);
        if (!block.at(i).isValid()) {
            entry->setData(RecordTimeRole, times.at(i));
            _putWidget(entry, new DateTimeItemWidget(formatDispalyTime(times.at(i)), this), TimeItem);
            continue;
        }
        entry->setData(RecordTimeRole, times.at(i));
        RecordWidgetBase *widget = createRecordWidget(entry, block.at(i));
        _putWidget(entry, widget, entry->data(Qt::UserRole).toInt());
        _track(entry);
    }
    // The rows shown before follow the interval again from the last new time row on.
    _placeTimeRows(top + block.size(), lastTimeRow);
    if (const int first = _firstRecordRow(); first >= 0)
        m_firstRecordTime = _recordTime(item(first));
    if (linkShown && !hasMoreRecord())
        _removeRow(0);
    else if (!linkShown)
        addMoreInfoItem();
}

int RecordsList::_firstRecordRow() const
{
    for (int row = 0; row < count(); ++row) {
        if (itemKind(row) == RecordItem || itemKind(row) == NoticeItem)
            return row;
    }
    return -1;
}

QDateTime RecordsList::_recordTime(const QListWidgetItem *entry)
{
    return entry->data(RecordTimeRole).toDateTime();
}

// From a row on, a time row stands before each record that follows the last one by the interval.
// Unless the whole list is asked for, a record that keeps the time row it had ends the walk: from
// there on all stays as it was.
void RecordsList::_placeTimeRows(int row, QDateTime lastTimeRow, bool wholeList)
{
    for (; row < count(); ++row) {
        const int kind = itemKind(row);
        if (kind != RecordItem && kind != NoticeItem)
            continue;
        const QDateTime time = _recordTime(item(row));
        const bool wanted = lastTimeRow.secsTo(time) >= m_s_showTimeInterval;
        const bool shown = row > 0 && itemKind(row - 1) == TimeItem;
        if (wanted && shown && !wholeList)
            return;
        if (wanted && shown) {
            lastTimeRow = time;
            continue;
        }
        if (wanted) {
            insertDateTime(time, row++);
            lastTimeRow = time;
        } else if (shown) {
            _removeRow(--row);
        }
    }
    m_lastTimeRow = lastTimeRow;
}

void RecordsList::_onGetRoamRecords()
{
    RecordActions(m_type, m_id).fetchServerHistory();
}

void RecordsList::_initPromptText()
{
    m_promptStrip = new ChatWarnWidget(this);
    m_promptStrip->setObjectName(QStringLiteral("promptStrip"));
    m_promptStrip->installEventFilter(this);
    m_promptStrip->setFixedWidth(width());
    m_promptStrip->adjustSize();
    m_promptStrip->hide();
    connect(m_promptStrip, &ChatWarnWidget::sig_close, this, &RecordsList::slot_onWarnWidgetClose);
}

void RecordsList::showPromptText(QString strPrompt)
{
    if (!m_promptStrip)
        _initPromptText();
    if (!m_promptStrip) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral(" RecordsList::showPromptText: this show label is null!"));
        return;
    }
    if (strPrompt.isEmpty()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral(" RecordsList::showPromptText: prompt text is empty!"));
        return;
    }
    m_promptStrip->setText(strPrompt);
    m_promptStrip->show();
    m_promptStrip->raise();
    if (!m_promptTimer) {
        m_promptTimer = new QTimer(this);
        connect(m_promptTimer, &QTimer::timeout, this, &RecordsList::_onPromptTimer);
    }
    m_promptTimer->start(PromptMs);
}

void RecordsList::_initAtUserPromptText()
{
    m_atStrip = new ChatWarnWidget(this);
    m_atStrip->setObjectName(QStringLiteral("mentionStrip"));
    m_atStrip->installEventFilter(this);
    m_atStrip->setFixedWidth(width());
    m_atStrip->adjustSize();
    m_atStrip->hide();
    connect(m_atStrip, &ChatWarnWidget::sig_close, this, &RecordsList::slot_onAtWarnWidgetClose);
    connect(m_atStrip, &ChatWarnWidget::clicked, this, &RecordsList::slot_onAtWarnWidgetClicked);
}

void RecordsList::showBeatedMsg()
{
    // Only circles have mentions: a one-to-one view never asks the circle controller.
    if (m_type != WIDGET_CIRCLE)
        return;
    m_atAlerts = CircleControllerWidget::getInstance()->getAtMsgAlert(m_id);
    if (!m_atAlerts.isEmpty())
        showAtUserWidget();
}

void RecordsList::showAtUserWidget()
{
    if (!m_atStrip)
        _initAtUserPromptText();
    if (!m_atStrip) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral(" RecordsList::showAtUserWidget: this show label is null!"));
        return;
    }
    if (m_atAlerts.isEmpty())
        return;
    const QVariantMap alert = m_atAlerts.takeFirst().toMap();
    m_atStrip->setId(alert.value(QStringLiteral("id")).toInt());
    m_atStrip->setMsgId(alert.value(QStringLiteral("msgid")).toString());
    m_atStrip->setMarkup(mentionStripMarkup(alert));
    m_atStrip->show();
    m_atStrip->raise();
}

QString RecordsList::mentionStripMarkup(const QVariantMap &alert)
{
    return alert.value(QStringLiteral("sendname")).toString().toHtmlEscaped() + QStringLiteral(" : ")
        + alert.value(QStringLiteral("msg")).toString();
}

void RecordsList::dropMentions()
{
    m_atAlerts.clear();
    if (m_atStrip)
        m_atStrip->hide();
}

void RecordsList::slot_onAtCircleUser(QVariantMap map)
{
    if (map.value(QStringLiteral("circleid")).toString() == m_id)
        showBeatedMsg();
}

void RecordsList::slot_onAtWarnWidgetClicked(int nId, QString strMsgid)
{
    CircleControllerWidget::getInstance()->atmsgReadClicked(nId);
    _isContainMsgId(strMsgid, true);
    if (m_atAlerts.isEmpty())
        m_atStrip->hide();
    else
        showAtUserWidget();
}

void RecordsList::slot_onAtWarnWidgetClose(int nId)
{
    CircleControllerWidget::getInstance()->atmsgReadClicked(nId);
    m_atStrip->hide();
}

void RecordsList::_onPromptTimer()
{
    if (m_promptStrip)
        m_promptStrip->hide();
    m_promptTimer->stop();
}

void RecordsList::_onGetMoreMsgTimer()
{
    m_moreGuardTimer->stop();
}

void RecordsList::slot_onWarnWidgetClose(int)
{
    if (m_promptStrip)
        m_promptStrip->hide();
}

void RecordsList::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0 && qAbs(delta.y()) >= qAbs(delta.x())) {
        QScrollBar *bar = verticalScrollBar();
        const int before = bar->value();
        bar->setValue(before - delta.y() / 8);
        if (delta.y() >= 8 && before <= 0) {
            if (!m_moreGuardTimer) {
                m_moreGuardTimer = new QTimer(this);
                connect(m_moreGuardTimer, &QTimer::timeout, this, &RecordsList::_onGetMoreMsgTimer);
            }
            if (!m_moreGuardTimer->isActive() && hasMoreRecord()) {
                _onGetMorMessage();
                m_moreGuardTimer->start(MoreGuardMs);
            }
        }
    }
    event->accept();
}

// Rows take the viewport's width as it is now: a pane hidden by another tab is resized without
// a previous size, and the scroll bar narrows the viewport without resizing the list.
void RecordsList::resizeEvent(QResizeEvent *event)
{
    // The strips span the whole list, its margins too (the event gives the viewport's size).
    if (m_promptStrip)
        m_promptStrip->setFixedWidth(width());
    if (m_atStrip)
        m_atStrip->setFixedWidth(width());
    QListWidget::resizeEvent(event);
    _fitRows();
}

bool RecordsList::viewportEvent(QEvent *event)
{
    const bool handled = QListWidget::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        _fitRows();
    return handled;
}

void RecordsList::_fitRows()
{
    const int width = _rowWidth();
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = item(row);
        QWidget *widget = itemWidget(entry);
        if (!widget && m_unmade.contains(entry))
            entry->setSizeHint(QSize(width, entry->sizeHint().height()));
        if (!widget || widget->width() == width)
            continue;
        widget->setFixedWidth(width);
        entry->setSizeHint(widget->size());
    }
}
