/*
 * Keeps the side tabs and decides for each kind how a tab is opened and closed. Opening looks the
 * kind up by its title and shows a tab still in use, except for the history, which toggles;
 * otherwise it builds the page and adds it. Closing runs the other way: the tab's text gives the
 * kind, the kind picks the handler, and the handler ends in dropTab. Cards go in at the front, the
 * rest at the end.
 */
#include "tabwidget.h"

#include "callwidget.h"
#include "cardwidget.h"
#include "circleinfowidget.h"
#include "filelistmodel.h"
#include "filetranswidget.h"
#include "msgrecordwidget.h"
#include "mymessagebox.h"
#include "vncwidget.h"

#include <QPainter>
#include <QStyleOption>
#include <QTabBar>

TabWidget::TabWidget(QString const &id, int type, QWidget *parent)
    : QTabWidget(parent)
    , m_id(id)
    , m_type(type)
{
    setUsesScrollButtons(true);
    setTabsClosable(true);
    setAutoFillBackground(true);
    setContentsMargins(0, 0, 0, 0);
    connect(this, &QTabWidget::tabCloseRequested, this, &TabWidget::onCloseTab);
    // These titles are also the keys: _findTab and onCloseTab compare them with the tab texts. Two
    // kinds must not share a title, and a tab must keep the text it was added with.
    m_titles = { { FileTrans, tr("文件传输") }, { Calling, tr("通话") }, { Vnc, tr("远程控制") },
        { Card, tr("个人名片") }, { GroupCard, tr("群名片") }, { History, tr("消息记录") } };
    setObjectName(QStringLiteral("tabWidget"));
}

TabWidget::~TabWidget() = default;

int TabWidget::_findTab(EXPAND_WINDOW_TYPE kind) const
{
    const QString title = m_titles.value(kind);
    for (int i = 0; i < count(); ++i) {
        if (tabText(i) == title)
            return i;
    }
    return -1;
}

QWidget *TabWidget::page(EXPAND_WINDOW_TYPE kind) const
{
    const int index = _findTab(kind);
    return index < 0 ? nullptr : widget(index);
}

bool TabWidget::showOpen(EXPAND_WINDOW_TYPE kind)
{
    const int index = _findTab(kind);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

void TabWidget::dropTab(EXPAND_WINDOW_TYPE kind)
{
    const int index = _findTab(kind);
    if (index < 0)
        return;
    // Fetched before removeTab, after which the index stands for another tab or none. removeTab
    // does not delete the page, and deleteLater is needed because this can run inside a signal of
    // that very page, such as sigClose.
    QWidget *page = widget(index);
    removeTab(index);
    page->deleteLater();
}

void TabWidget::openFileTrans(QAbstractItemModel *list_model)
{
    if (showOpen(FileTrans))
        return;
    auto *transfers = new FileTransWidget(this);
    transfers->setModel(qobject_cast<FileListModel *>(list_model));
    transfers->initDelegete(m_id, m_type);
    setCurrentIndex(addTab(transfers, m_titles.value(FileTrans)));
    connect(transfers, &FileTransWidget::sigClose, this, &TabWidget::onCloseFileTrans);
}

void TabWidget::openCard(Qt::Orientation orientation, int nOrgId, QString strEkid)
{
    if (showOpen(Card))
        return;
    auto *card = new CardWidget(orientation, this);
    card->setObjectName(QStringLiteral("cardWidget"));
    card->setUserCardInfo(nOrgId, strEkid);
    setCurrentIndex(insertTab(0, card, m_titles.value(Card)));
}

void TabWidget::openGroupCard(bool bAdmin)
{
    if (showOpen(GroupCard))
        return;
    const bool wasEmpty = count() == 0;
    const int current = currentIndex();
    auto *info = new CircleInfoWidget(m_id, bAdmin);
    insertTab(0, info, m_titles.value(GroupCard));
    // The new card takes index 0 and pushes the others right, so the tab in view stays in view:
    // current 2 becomes 3. Only in an empty widget is the card itself shown.
    setCurrentIndex(wasEmpty ? 0 : current + 1);
    connect(info, &CircleInfoWidget::currentIndexClicked, this, &TabWidget::sigClickGroupList);
    connect(info, &CircleInfoWidget::signal_showPrompt, this, &TabWidget::sigShowPrompt);
    connect(info, &CircleInfoWidget::signal_atCurrentIndexUser, this, &TabWidget::sigAtCurrentIndexUser);
}

void TabWidget::openVnc(bool is_help)
{
    // A tab still showing the end of the last request makes way for the new one.
    if (auto *last = qobject_cast<VncWidget *>(page(Vnc)); last && last->isOver())
        dropTab(Vnc);
    if (showOpen(Vnc))
        return;
    auto *vnc = new VncWidget(m_id, is_help);
    connect(vnc, &VncWidget::signal_closeVncTab, this, &TabWidget::onCloseVnc);
    setCurrentIndex(addTab(vnc, m_titles.value(Vnc)));
}

void TabWidget::openHistory()
{
    // The same call closes an open history and drops its page, so the call after that builds a
    // fresh one.
    if (_findTab(History) >= 0) {
        dropTab(History);
        return;
    }
    setCurrentIndex(addTab(new MsgRecordWidget(m_id, m_type), m_titles.value(History)));
}

void TabWidget::openCalling(bool incoming)
{
    // A tab still showing the end of the last call makes way for the new one.
    if (auto *last = qobject_cast<CallWidget *>(page(Calling)); last && last->isEnding())
        dropTab(Calling);
    if (showOpen(Calling))
        return;
    auto *call = new CallWidget(m_id, incoming);
    connect(call, &CallWidget::signal_closeCallTab, this, &TabWidget::onCloseCalling);
    setCurrentIndex(addTab(call, m_titles.value(Calling)));
    // Comes last, since a call that cannot be placed closes its tab through the signal connected
    // above. An incoming call waits for the answer button in its page.
    if (!incoming)
        call->placeCall();
}

void TabWidget::onCloseFileTrans()
{
    auto *transfers = qobject_cast<FileTransWidget *>(page(FileTrans));
    if (!transfers)
        return;
    const QAbstractItemModel *model = transfers->model();
    // Without a model or without rows there is nothing to cancel, and the tab closes unasked.
    if (model && model->rowCount() > 0) {
        const auto answer = MyMessageBox::question(nullptr, tr("提示"),
            tr("您有文件正在传输，关闭窗口将取消传输，离线文件可续传，是否关闭？"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (answer != QMessageBox::Ok)
            return;
        // Cancelling can empty the list, which closes the tab itself: look it up again.
        emit sigCancelAllFiles();
    }
    dropTab(FileTrans);
}

void TabWidget::onCloseCalling()
{
    auto *call = qobject_cast<CallWidget *>(page(Calling));
    if (!call)
        return;
    // Also reached through signal_closeCallTab when the page's end delay is over; the page is then
    // closing and ignores this hang-up, so only the tab goes.
    call->slot_onHangupCall();
    dropTab(Calling);
}

void TabWidget::onCloseVnc()
{
    dropTab(Vnc);
}

void TabWidget::onCloseHistory()
{
    dropTab(History);
}

void TabWidget::onCloseTab(int nIndex)
{
    // A text that matches no title gives -1. That and the two card kinds fall to the default,
    // which leaves the tab open.
    const int kind = m_titles.key(tabText(nIndex), -1);
    switch (kind) {
    case FileTrans: onCloseFileTrans(); break;
    case Calling: onCloseCalling(); break;
    case Vnc: onCloseVnc(); break;
    case History: onCloseHistory(); break;
    default: break;
    }
}

void TabWidget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QTabWidget::paintEvent(event);
}
