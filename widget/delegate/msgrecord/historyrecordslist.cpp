/*
 * Shows the records of a bound message model as list rows, with a date row wherever the day
 * changes. The model's update signal rebuilds the whole page: old rows are cleared, then each
 * record is appended and gets its widget. Row widgets report what the user wants by message id;
 * the slots find the record or row for that id and hand the work to RecordActions or a controller.
 * m_lastDate carries the day from one appended record to the next, and m_resentMsgId links a
 * resend to the deletion that follows it.
 */
#include "historyrecordslist.h"

#include "chatcontrollerwidget.h"
#include "chatmsgtype.h"
#include "circlecontrollerwidget.h"
#include "circlemsgbaselistmodel.h"
#include "datetimeitemwidget.h"
#include "memberhistoryrecordwidget.h"
#include "msgabstractlistmodel.h"
#include "msgbaselistmodel.h"
#include "orgarchcontroller.h"
#include "recordactions.h"
#include "recordsystemnotice.h"

#include <QMenu>

// Binds a model but adds no rows; they come with the model's update signal or refreshListWidget().
// A kind other than the two handled below stays without a model.
HistoryRecordsList::HistoryRecordsList(QString id, int kind, QWidget *parent)
    : QListWidget(parent)
    , m_id(id)
    , m_kind(kind)
{
    // The rows carry their own looks, as in the conversation view: the chat pane's white page
    // would paint a box behind every label of a bubble, over its frame.
    setStyleSheet(QStringLiteral("background-color:transparent"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    connect(this, &QWidget::customContextMenuRequested, this, &HistoryRecordsList::slot_onCustomContextMenuRequested);
    if (oneToOne())
        bindModel(ChatControllerWidget::getInstance()->getModel(m_id, 1));
    else if (m_kind == WIDGET_CIRCLE)
        bindModel(CircleControllerWidget::getInstance()->getMsgModel(m_id, 1));
}

HistoryRecordsList::~HistoryRecordsList()
{
    // The menu is made without a parent, so the list deletes it.
    delete m_menu;
}

void HistoryRecordsList::bindModel(MsgAbstractListModel *model)
{
    // Drops the old model's connections first; otherwise a replaced model would still refill this
    // list, and binding the same one twice would run each slot twice.
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    if (!m_model)
        return;
    connect(m_model, SIGNAL(sigUpdateList()), this, SLOT(slot_onUpdateList()));
    connect(m_model, SIGNAL(sigClearList()), this, SLOT(slot_onClearList()));
}

MsgAbstractListModel *HistoryRecordsList::model() const
{
    return m_model;
}

int HistoryRecordsList::role(RecordField field) const
{
    // The role numbers depend on the kind of conversation, so record fields are read through this
    // look-up.
    return recordRole(m_kind, field);
}

int HistoryRecordsList::itemKind(int row) const
{
    QListWidgetItem *it = item(row);
    // Gives 0 for a row that does not exist and for an item without a stored kind.
    return it ? it->data(Qt::UserRole).toInt() : 0;
}

QString HistoryRecordsList::formatDispalyTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy/MM/dd"));
}

void HistoryRecordsList::refreshListWidget()
{
    slot_onUpdateList();
}

void HistoryRecordsList::slot_onUpdateList()
{
    // Forgets the last day shown, so that a rebuilt page starts with a date row again.
    m_lastDate = QDateTime::fromSecsSinceEpoch(0);
    clearListWidget();
    if (!m_model || (m_kind != WIDGET_ONE_TO_ONE && m_kind != WIDGET_CIRCLE))
        return;
    for (int row = 0; row < m_model->rowCount(); ++row)
        addRecordItem(m_model->index(row, 0), -1);
}

void HistoryRecordsList::clearListWidget()
{
    for (int row = 0; row < count(); ++row) {
        // A row can ask for the clearing itself through sigClear, so its widget is released later,
        // once its signal has returned.
        if (QWidget *widget = itemWidget(item(row)))
            widget->deleteLater();
    }
    clear();
}

bool HistoryRecordsList::isShowTime(const QDateTime &time) const
{
    // Compares days, not times: 09:00 and 23:00 of one day share a date row, while 23:59 and 00:01
    // of the next day do not.
    return time.date() != m_lastDate.date();
}

QListWidgetItem *HistoryRecordsList::addRecordItem(const QModelIndex &index, int pos)
{
    // With 5 rows, -1 appends and 0 to 5 insert; -2 or 6 gives null and adds nothing.
    if (pos < -1 || pos > count())
        return nullptr;
    auto *item = new QListWidgetItem;
    if (pos == -1) {
        // Only an appended record is checked for a new day. One inserted at a position gets no
        // date row and leaves m_lastDate alone.
        const QDateTime time = index.data(role(RecordField::RealDatetime)).toDateTime();
        if (isShowTime(time)) {
            // Goes in before the record's item is added, so the date stands above it.
            insertDateTime(time, count());
            m_lastDate = time;
        }
        addItem(item);
    } else {
        insertItem(pos, item);
    }
    // Comes after the item is in the list, because setItemWidget() needs an item that has a place
    // there.
    createRecordWidget(item, index);
    return item;
}

void HistoryRecordsList::insertDateTime(const QDateTime &time, int pos)
{
    auto *row = new DateTimeItemWidget(formatDispalyTime(time), this);
    auto *item = new QListWidgetItem;
    // Tells date rows, notices and records apart; itemKind() reads it back, and slot_onDelItem()
    // relies on it to pass over rows that are not records.
    item->setData(Qt::UserRole, DateItem);
    item->setSizeHint(row->size());
    insertItem(pos, item);
    setItemWidget(item, row);
}

QWidget *HistoryRecordsList::createRecordWidget(QListWidgetItem *item, const QModelIndex &index)
{
    if (!item)
        return nullptr;
    const WIDGET_TYPE kind = WIDGET_TYPE(m_kind);
    // Type 8 is shown as a notice and returns early, so none of the record signals below are
    // connected for it.
    if (index.data(role(RecordField::MsgType)).toInt() == 8) {
        auto *notice = new RecordSystemNotice(kind, index, this);
        item->setData(Qt::UserRole, NoticeItem);
        item->setSizeHint(notice->size());
        setItemWidget(item, notice);
        return notice;
    }
    auto *row = new MemberHistoryRecordWidget(kind, index, this);
    item->setData(Qt::UserRole, RecordItem);
    item->setSizeHint(QSize(row->width(), row->height()));
    setItemWidget(item, row);
    connect(row, &RecordWidgetBase::sigDelete, this, &HistoryRecordsList::slot_onDelItem);
    connect(row, &RecordWidgetBase::sigOpenPictureWin, this, &HistoryRecordsList::slot_onOpenPictureWin);
    connect(row, &RecordWidgetBase::sigClear, this, &HistoryRecordsList::slot_onClearList);
    connect(row, &RecordWidgetBase::sigGetRoamMsg, this, &HistoryRecordsList::slot_onGetRoamRecords);
    connect(row, &RecordWidgetBase::sigResendMsg, this, &HistoryRecordsList::slot_onResendMsg);
    connect(row, &RecordWidgetBase::sigReceiveMsg, this, &HistoryRecordsList::slot_onRerecvMsg);
    return row;
}

// The record of a message id on the page shown; invalid when it is gone. The page's own model is
// searched as it stands: a look-up must not move it off the page the user is on.
QModelIndex HistoryRecordsList::indexOf(const QString &msgId) const
{
    // An empty id is refused, since it would otherwise match the first record that has no id.
    if (msgId.isEmpty() || !m_model)
        return QModelIndex();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(role(RecordField::MsgId)).toString() == msgId)
            return index;
    }
    return QModelIndex();
}

// A resend sends the same record again; the deletion its bubble asks for right after it takes
// the row off the page only, so the record sent anew stays in the conversation.
void HistoryRecordsList::slot_onDelItem(QString strMsgId)
{
    const bool resent = !strMsgId.isEmpty() && strMsgId == m_resentMsgId;
    // The mark serves one deletion. After a resend of "m1", the first deletion of "m1" takes off
    // the row only; a second one would delete the record as well.
    m_resentMsgId.clear();
    for (int row = 0; row < count(); ++row) {
        auto *widget = qobject_cast<RecordWidgetBase *>(itemWidget(item(row)));
        if (itemKind(row) != RecordItem || !widget || widget->msgId() != strMsgId)
            continue;
        // Read before the widget is given up. The widget may be the sender of this signal, hence
        // deleteLater() instead of an immediate delete.
        const int recordId = widget->recordId();
        widget->deleteLater();
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete takeItem(row);
        if (!resent)
            RecordActions(m_kind, m_id).deleteRecord(recordId);
        // Ends after the first match; the rows below have moved up by one, so the loop could not
        // simply go on.
        return;
    }
}

void HistoryRecordsList::slot_onOpenPictureWin(QString strMsgId)
{
    const QModelIndex index = indexOf(strMsgId);
    if (!index.isValid())
        return;
    const QVariantMap content = index.data(role(RecordField::Content)).toMap();
    const int fileState = content.value(QStringLiteral("filestate")).toInt();
    // A received picture opens only in file state 0 or 1; one the user sent opens in any state.
    if (!index.data(role(RecordField::Send)).toBool() && fileState != 0 && fileState != 1)
        return;
    // The neighbours are found by the record's row id, not by its message id.
    const QString id = index.data(role(RecordField::Id)).toString();
    QVariantList earlier;
    QVariantList later;
    if (oneToOne()) {
        ChatControllerWidget *chat = ChatControllerWidget::getInstance();
        earlier = chat->getPreImageList(m_id, id);
        later = chat->getNextImageList(m_id, id);
    } else {
        CircleControllerWidget *circles = CircleControllerWidget::getInstance();
        earlier = circles->getPreImageList(m_id, id);
        later = circles->getNextImageList(m_id, id);
    }
    OrgArchController::getInstance()->openImageDisplayWindow(QVariant(content), earlier, later);
}

void HistoryRecordsList::slot_onResendMsg(QString strMsgId)
{
    const QModelIndex index = indexOf(strMsgId);
    if (!index.isValid())
        return;
    const int type = index.data(role(RecordField::MsgType)).toInt();
    const int rowId = index.data(role(RecordField::Id)).toInt();
    // Two ids are in play: this one comes from the content map and names the attachment, the row
    // id above names the record.
    const int attachmentId = index.data(role(RecordField::Content)).toMap().value(QStringLiteral("id")).toInt();
    const bool text = type == ChatMsgType::Text || type == ChatMsgType::Shake;
    const bool media = type == ChatMsgType::Voice || type == ChatMsgType::Picture || type == ChatMsgType::File;
    // Other types are not resent, and returning here leaves m_resentMsgId as it was.
    if (!text && !media)
        return;
    // Set before the resend starts, so that a deletion raised during the call is already
    // recognised in slot_onDelItem().
    m_resentMsgId = strMsgId;
    const RecordActions actions(m_kind, m_id);
    if (text)
        actions.resendText(rowId);
    else
        actions.resendMedia(attachmentId, rowId, type);
}

// A file or picture received again stays where it stands on the page.
void HistoryRecordsList::slot_onRerecvMsg(QString strMsgId)
{
    const QModelIndex index = indexOf(strMsgId);
    // An invalid index yields an empty value, read as 0, so the type can be fetched before the
    // validity check.
    const int type = index.data(role(RecordField::MsgType)).toInt();
    if (!index.isValid() || (type != ChatMsgType::File && type != ChatMsgType::Picture))
        return;
    const int attachmentId = index.data(role(RecordField::Content)).toMap().value(QStringLiteral("id")).toInt();
    RecordActions(m_kind, m_id).receiveAgain(attachmentId, index.data(role(RecordField::Id)).toInt(), type);
}

void HistoryRecordsList::slot_onClearList()
{
    // With no rows on the page nothing happens, and clearWindow() is not called either.
    if (count() == 0)
        return;
    RecordActions(m_kind, m_id).clearWindow();
    clearListWidget();
}

void HistoryRecordsList::slot_onGetRoamRecords()
{
    RecordActions(m_kind, m_id).fetchServerHistory();
}

void HistoryRecordsList::initContextMenu()
{
    // Built on the first request and kept for later ones, as both entries stay the same.
    m_menu = new QMenu;
    connect(m_menu->addAction(QStringLiteral("清空")), &QAction::triggered, this, &HistoryRecordsList::slot_onClearList);
    connect(m_menu->addAction(QStringLiteral("获取漫游消息")), &QAction::triggered, this,
        &HistoryRecordsList::slot_onGetRoamRecords);
}

void HistoryRecordsList::slot_onCustomContextMenuRequested(QPoint pos)
{
    if (!m_menu)
        initContextMenu();
    m_menu->popup(mapToGlobal(pos));
}
