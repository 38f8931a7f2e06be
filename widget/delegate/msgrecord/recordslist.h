#pragma once

#include "recordcontentdata.h"

#include <QDateTime>
#include <QHash>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QVariant>

class ChatWarnWidget;
class MsgAbstractListModel;
class QAbstractItemModel;
class QMenu;
class QTimer;
class RecordWidgetBase;

// The conversation view of a chat pane: one row per record of the conversation's chat-view model,
// in its order, a time row before a record that follows the last time row by 300 s or more, the
// history marker after the records loaded at the last rebuild, a link that loads older records,
// and a prompt strip over its top edge. Older records join at the top: the rows already shown stay.
// A row has its widget while it is in or near the view (recordslist_actions.cpp: what a bubble's
// actions do).
class RecordsList : public QListWidget
{
    Q_OBJECT

public:
    // Item kinds, under Qt::UserRole of every item.
    enum ItemKind { RecordItem = 257, NoticeItem = 258, TimeItem = 259, HistoryMarkerItem = 260, MoreLinkItem = 261 };

    static const int m_s_spacing;
    static const int m_s_showTimeInterval;
    static const QString m_s_HistoryTextDescribe;

    RecordsList(const USERDATA &userData, QWidget *parent = nullptr);
    ~RecordsList() override;

    void init();
    void clearListWidget();
    void initContextMenu();
    RecordWidgetBase *createRecordWidget(QListWidgetItem *item, const QModelIndex &index);
    QListWidgetItem *addRecordItem(QModelIndex index, int pos);
    void updateSpecifiedItem(int row, QString msgId, const QModelIndex &index);
    void addHistroyText(int n);
    void addMoreInfoItem();
    void insertDateTime(const QDateTime &time, int pos);
    QString formatDispalyTime(const QDateTime &time) const;
    bool isShowTime(const QDateTime &time, bool fromLastTimeRow) const;
    bool hasMoreRecord();

    // For the panes and tests: the rows by kind, the row of a message, the prompt strip.
    int itemKind(int row) const;
    int rowOfMsgId(const QString &msgId) const;
    // The message id of a record or notice row, whether its widget is made yet or not (it is made
    // when the row comes into view); empty for the other rows.
    QString msgIdOfRow(int row) const;
    ChatWarnWidget *promptStrip() const { return m_promptStrip; }
    ChatWarnWidget *mentionStrip() const { return m_atStrip; }
    int pendingMentions() const { return m_atAlerts.size(); }
    // The mention alerts were all dealt with elsewhere: none is pending and the strip hides.
    void dropMentions();

    // Mention alerts: reload the circle's unacknowledged mentions and show the first; show the next.
    void showBeatedMsg();
    void showAtUserWidget();
    // The mention strip's mark-up of an alert {"sendname", "msg": the alert mark-up of the circle
    // controller}: the escaped sender's name, " : " and the message with its mentions highlighted.
    static QString mentionStripMarkup(const QVariantMap &alert);
    QAbstractItemModel *model() const;

signals:
    void changeSendingToFailed(QString strId, int type);

public slots:
    void showPromptText(QString strPrompt);
    void onUpdateList();
    void onClearList();
    void slot_onAtCircleUser(QVariantMap map);
    void slot_onAtWarnWidgetClicked(int nId, QString strMsgid);
    void slot_onAtWarnWidgetClose(int nId);

protected slots:
    void _onCustomContextMenuRequested(QPoint pos);
    void _onGetRoamRecords();
    void _onAddItemToList(QString strMsgId, int pos);
    // Records stored together, already in the model: their rows join at the end, as soon as the
    // list is on screen.
    void _onAddItemsToList(const QStringList &msgIds);
    void _onUpdateItem(QString strMsgId);
    // Records whose state changed in the model (a delivery report): their rows show it, nothing is
    // read again; a record without a row (sent again) gets one.
    void _onRecordsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // A record the model moved (its time changed) moves to its new place among the rows.
    void _onRecordsMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination, int to);
    void _onDelItem(QString strMsgId, bool bRemoveTable);
    void _onDelItem(QString strMsgId);
    void _onGetMorMessage();
    void _onPromptTimer();
    void _onGetMoreMsgTimer();
    void slot_onWarnWidgetClose(int nId);
    void _onResendMsg(QString strMsgId);
    void _onRerecvMsg(QString strMsgId);
    void _onReadReceiptMsg(QString strMsgId);
    void _onContinueSendFile(QString strMsgId, QString strPath);
    void _onContinueReceiveFile(QString strMsgId, QString strPath);
    void _onOpenPictureWin(QString strMsgId);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    // A row whose height changes after it was put (its bubble grew) gets that height in the list.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Rows that join or leave while a batch runs move the row widgets once, after the batch. Only
    // the row widgets in view are placed: a row out of view is placed when it scrolls into view.
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool _isContainMsgId(const QString &msgId, bool makeCurrent);
    void _initPromptText();
    void _fitStrips();
    void _keepAtBottom(int minimum, int maximum);
    void _appendPendingMarker();
    void _initAtUserPromptText();
    // The record an action is for: its index in the conversation's chat-view model; false (with the
    // prompt) when the user is off line, false too when the model no longer holds it.
    bool _actionIndex(const QString &msgId, QModelIndex *index);
    // The attachment's row id of a record (its content map's "id").
    int _attachmentId(const QModelIndex &index) const;
    void _refreshModel();
    // Rows for the records that came, as many as one turn of the event loop makes while the list
    // is on screen.
    void _showArrived();
    QModelIndex _arrivalIndex(const QString &msgId) const;
    template <typename Model>
    void _bindModel(Model *model);
    void _removeRow(int row);
    void _removeRecordRow(int row);
    QDateTime _timeRowBefore(int row) const;
    void _putWidget(QListWidgetItem *item, QWidget *widget, int kind);
    int _rowWidth() const;
    void _fitRows();
    // The received records still unread when the view was made: they are no history.
    void _rebuildRows();
    void _rememberUnread();
    // "--以上是历史消息--" after the records seen before the view was made: above the first record
    // still unread then, none when every record is; at the end when none is.
    void _addHistoryMarker();
    // Adds a record or notice row to the look-up by message id.
    void _track(QListWidgetItem *item);
    // A record or notice row (pos -1: at the end, with the time row the interval asks for); with
    // make false its widget waits until the row comes into view.
    QListWidgetItem *_addRecordRow(const QModelIndex &index, int pos, bool make);
    // A record that joins the rows shown: its row goes where the model's order puts it, before the
    // next record shown (above that one's time row), and the time rows around it follow the
    // interval again; at the end, below the history marker that waited, when no record shown
    // comes after it. Records join at the end mostly: the look for the next one shown is bounded
    // by the model's row of the last one.
    QListWidgetItem *_placeRecord(const QModelIndex &index, bool make);
    // The list's row of the first record after that one in the model's order that has a row; -1
    // when none has.
    int _rowOfNextShown(const QModelIndex &index) const;
    // Places a record with its widget made; the list goes to its newest row when that is the one.
    void _joinRecord(const QModelIndex &index);
    // The item data of a record or notice row: its kind, message id, what it is made of, its state.
    void _describeRecordRow(QListWidgetItem *item, const QModelIndex &index);
    void _putUnmade(QListWidgetItem *item, const QModelIndex &index);
    void _makeRow(QListWidgetItem *item);
    QModelIndex _modelIndexOf(const QString &msgId, int hint) const;
    void _makeRowsInView();
    // The model's records older than the oldest one shown go above the rows shown; the time rows
    // then follow the interval again from the top.
    void _insertOlderRecords();
    int _firstRecordRow() const;
    void _retime(int row, const QDateTime &time);
    void _placeTimeRows(int fromRow, QDateTime lastTimeRow, bool wholeList = false);
    // The rows of those records (the model's, in its order) as a rebuild makes them, keeping the
    // rows that show them already; false, changing nothing, when no row can stay.
    bool _keepRowsShown(const QVector<QModelIndex> &records);
    // Runs a change of many rows as one batch (see updateEditorGeometries).
    template <typename Change>
    void _inBatch(Change change);
    // Runs a change above the rows shown as one batch (the list laid out and its rows in view placed
    // once, after it) and keeps the topmost record shown where it stands: the scroll bar follows
    // the rows that joined above it, and the row widgets already placed stay where they are.
    template <typename Change>
    void _keepingPlace(Change change);
    // The first row that reaches down to y of the viewport (rows stand top to bottom); count() when none.
    int _firstRowReaching(int y) const;
    QListWidgetItem *_topRecordShown() const;
    // Puts the row widgets in view where the view lays their rows out, and hides the others.
    void _placeRowsInView();
    void _placeRow(const QModelIndex &index, QWidget *widget, QStyleOptionViewItem &option);
    // The record and time rows farther from the view than KeptScreens heights of it give their
    // widgets back, as a list view keeps delegates only for the rows it shows: they are made
    // again, from the model, when they come near the view. Their heights stay with their items.
    void _freeRowsFarAway();
    void _freeRow(QListWidgetItem *item);
    static bool _holdsPopup(const QWidget *widget);
    static QDateTime _recordTime(const QListWidgetItem *item);

    QMenu *m_menu = nullptr;
    int m_type;
    QString m_id;
    QDateTime m_lastTimeRow;
    QDateTime m_firstRecordTime;
    ChatWarnWidget *m_promptStrip = nullptr;
    QTimer *m_promptTimer = nullptr;
    ChatWarnWidget *m_atStrip = nullptr;
    // Nothing was new when the list was built: the history marker waits for the next record.
    bool m_markerPending = false;
    QVariantList m_atAlerts;
    QTimer *m_moreGuardTimer = nullptr;
    QPointer<MsgAbstractListModel> m_model;
    QSet<QString> m_unreadAtOpen;
    // Records in the model that came and have no row yet (the list was hidden, or they wait for
    // the next turn of the event loop), in the order they came.
    QStringList m_arrived;
    bool m_arrivalsDue = false;
    // A turn of arrivals is placing its rows and more arrivals wait for the next turns.
    bool m_moreArriving = false;
    QPersistentModelIndex m_lastArrival; // of the last record that came made a row
    QHash<QString, QListWidgetItem *> m_recordRows; // record and notice rows by message id
    QHash<const QWidget *, QListWidgetItem *> m_rowOfWidget; // every row's item by its widget
    QSet<QWidget *> m_rowsShown; // the row widgets not hidden: those in view, and those just put
    // record and time rows whose widget is made when they come into view (not made yet, or given back)
    QSet<QListWidgetItem *> m_unmade;
    int m_madeRowHeight = 0; // of the last record row made
    bool m_batching = false;
    bool m_geometriesStale = false;
    // The content moves under the row widgets by as much as the rows above them grew.
    bool m_holdingRows = false;
    // The list shows its newest row: it keeps showing it while its rows change.
    bool m_atBottom = true;
};
