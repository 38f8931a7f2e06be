/*
 * Shows a file transfer's result and offers the links that fit it. The constructor runs initialUI,
 * which creates the labels, then the links, and lays them out last; each step reads the attachment
 * map and stops the build when it is empty. MediaReceiveRule turns the stored filestate into the
 * state to show and the kind of repeat, from which the text and the visible links follow. The
 * links open the file or folder directly, while sending, receiving and resuming are passed on as
 * signals.
 */
#include "recordcontentfile.h"

#include "desktopopener.h"
#include "elidedlabel.h"
#include "eklog.h"
#include "hyperlinklabel.h"
#include "mediareceiverule.h"
#include "mymessagebox.h"
#include "shellplatform.h"
#include "utils.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QSize BubbleSize(300, 100);
// A transfer counts as resumable when its progress is above this value, so a progress of 0 offers
// no resume link.
const double ResumeFrom = 0.0001;
const QString Background = QStringLiteral(":/widget/components/images/bg-fileinfo.png");

// Texts by result: through the file server, directly.
struct StateTexts
{
    int filestate;
    const char *offline;
    const char *online;
};

// A state missing from this table gives an empty text. initLabels looks for 成功 in the text to
// choose its colour, so a success text must keep that word and a failure text must not contain it.
const StateTexts Texts[] = {
    { 0, "离线发送文件成功", "在线发送文件成功" },
    { 1, "离线接收文件成功", "在线接收文件成功" },
    { 2, "取消离线发送文件", "取消在线发送文件" },
    { 3, "已取消离线接收文件", "已取消在线接收文件" },
    { 4, "服务器超时，请检查网络是否异常", "服务器超时，请检查网络是否异常" },
    { 5, "离线发送文件失败", "在线发送文件失败" },
    { 6, "离线接收文件失败", "在线接收文件失败" },
    { 7, "对方取消发送文件", "对方取消发送文件" },
    { 8, "对方取消接收文件", "对方取消接收文件" },
    { 9, "文件已不存在，无法接收", "文件已不存在，无法接收" },
    { 23, "文件数据写入本地失败", "文件数据写入本地失败" },
    { 27, "网络异常,传送失败", "网络异常,传送失败" },
    { 28, "文件命名失败", "文件命名失败" },
    { 29, "对方网络异常,传送失败", "对方网络异常,传送失败" },
    { 31, "文件大小与发送时不符，已拒绝接收", "文件大小与发送时不符，已拒绝接收" },
    { 32, "文件夹未收全", "文件夹未收全" },
};

} // namespace

RecordContentFile::RecordContentFile(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
{
    setAutoFillBackground(false);
    // When the attachment is empty the bubble still exists, with its fixed size and painted
    // background but no labels or links.
    if (!initialUI())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentFile: initail UI failed!"));
}

QString RecordContentFile::stateText(int filestate, int filetrantype, bool own)
{
    // The state is mapped first, so the test for 24 and the table search both work on the shown
    // state, not on the stored one.
    filestate = MediaReceiveRule::shownFileState(filestate, own);
    if (filestate == 24)
        return own ? QStringLiteral("在线发送文件成功") : QStringLiteral("在线接收文件成功");
    for (const StateTexts &texts : Texts) {
        // A filetrantype of 2 picks the file server wording and any other value the direct one. A
        // shown state of 6 gives 离线接收文件失败 with type 2 and 在线接收文件失败 with type 1.
        if (texts.filestate == filestate)
            return QString::fromUtf8(filetrantype == 2 ? texts.offline : texts.online);
    }
    return QString();
}

int RecordContentFile::repeatType(int filestate, int filetrantype, bool own)
{
    return MediaReceiveRule::retryKind(filestate, filetrantype, own);
}

QString RecordContentFile::getFileStateDescribe() const
{
    const QVariantMap file = info();
    if (file.isEmpty())
        return QString();
    return stateText(file.value(QStringLiteral("filestate")).toInt(), file.value(QStringLiteral("filetrantype")).toInt(),
        m_data.send);
}

int RecordContentFile::getRepeatType(int filestate, int filetrantype) const
{
    return repeatType(filestate, filetrantype, m_data.send);
}

QString RecordContentFile::localPath() const
{
    const QString stored = info().value(QStringLiteral("filepath")).toString();
    return stored.startsWith(QLatin1String("file:")) ? QDir::toNativeSeparators(QUrl(stored).toLocalFile()) : stored;
}

bool RecordContentFile::initialUI()
{
    setFixedSize(BubbleSize);
    // The order matters: layOut uses the pointers that initLabels and initHyperLink set, so it
    // runs only after both have succeeded.
    if (!initLabels()) {
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral(" RecordContentFile:: initial lables failed!"));
        return false;
    }
    if (!initHyperLink()) {
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral(" RecordContentFile:: initial buttons failed!"));
        return false;
    }
    layOut();
    return true;
}

bool RecordContentFile::initLabels()
{
    const QVariantMap file = info();
    if (file.isEmpty()) {
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("fileInfo.isEmpty()"));
        return false;
    }
    m_typeIcon = new QLabel(this);
    m_typeIcon->setObjectName(QStringLiteral("typeIcon"));
    m_typeIcon->setPixmap(
        QPixmap(Utils::getInstance()->iconPathOf(file.value(QStringLiteral("suffix")).toString(), localPath())));
    m_nameLabel = new ElidedLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setMinimumWidth(200);
    m_nameLabel->setText(Utils::getInstance()->shownFileName(file.value(QStringLiteral("localname")).toString()));
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("12-color6-label"));
    m_sizeLabel->setTextFormat(Qt::PlainText);
    m_sizeLabel->setText(QStringLiteral("(%1)").arg(file.value(QStringLiteral("totalsize")).toString()));
    const QString state = getFileStateDescribe();
    // A reason longer than the room beside the links is cut in its middle, the whole of it its tool tip.
    m_stateLabel = new ElidedLabel(state, this);
    // Any text without 成功 is shown in red, cancelled transfers included.
    if (state.contains(QStringLiteral("成功")))
        m_stateLabel->setObjectName(QStringLiteral("12-color6-label"));
    else
        m_stateLabel->setStyleSheet(QStringLiteral("color:red;"));
    // The object name is set for a success alone, so this property marks the state label in both
    // cases.
    m_stateLabel->setProperty("role", QStringLiteral("state"));
    m_onlineIcon = new QLabel(this);
    m_onlineIcon->setObjectName(QStringLiteral("onlineIcon"));
    m_onlineIcon->setPixmap(QPixmap(QStringLiteral(":/widget/components/images/online.png")));
    m_onlineIcon->setVisible(!state.isEmpty());
    return true;
}

HyperLinkLabel *RecordContentFile::makeLink(const QString &name, const QString &text, const QString &measured)
{
    auto *link = new HyperLinkLabel(this);
    link->setObjectName(name);
    link->setFont(pixelFont(12));
    link->setHyperLinkText(text);
    // The width is taken from the measured text, not from the shown one, so a link can be sized
    // before its caption is known. Two pixels are added as slack.
    link->setFixedWidth(QFontMetrics(pixelFont(12)).horizontalAdvance(measured) + 2);
    return link;
}

bool RecordContentFile::initHyperLink()
{
    if (info().isEmpty())
        return false;
    m_openLink = makeLink(QStringLiteral("openLink"), QStringLiteral("打开"), QStringLiteral("打开"));
    connect(m_openLink, &HyperLinkLabel::clicked, this, &RecordContentFile::_onOpenFile);
    m_openFolderLink = makeLink(QStringLiteral("openFolderLink"), QStringLiteral("打开文件夹"), QStringLiteral("打开文件夹"));
    connect(m_openFolderLink, &HyperLinkLabel::clicked, this, &RecordContentFile::_onOpenFolder);
    // The caption depends on the repeat kind and is set in initBntStatus. The width is reserved
    // for four characters, which fits both 重新接收 and 重新发送.
    m_repeatLink = makeLink(QStringLiteral("repeatLink"), QString(), QStringLiteral("重新接收"));
    m_repeatLink->hide();
    m_continueSendLink = makeLink(QStringLiteral("continueSendLink"), QStringLiteral("续传"), QStringLiteral("续传"));
    m_continueSendLink->hide();
    connect(m_continueSendLink, &HyperLinkLabel::clicked, this, &RecordContentFile::_onContinueSendFile);
    m_continueReceiveLink = makeLink(QStringLiteral("continueReceiveLink"), QStringLiteral("续传"), QStringLiteral("续传"));
    m_continueReceiveLink->hide();
    connect(m_continueReceiveLink, &HyperLinkLabel::clicked, this, &RecordContentFile::_onContinueReceiveFile);
    // This comes last because initBntStatus shows, hides and renames the links created above.
    return initBntStatus();
}

bool RecordContentFile::initBntStatus()
{
    const QVariantMap file = info();
    if (file.isEmpty())
        return false;
    const int filestate = file.value(QStringLiteral("filestate")).toInt();
    const bool resumable = file.value(QStringLiteral("progress")).toDouble() > ResumeFrom;
    // The cases below connect m_repeatLink without disconnecting it first, so this method should
    // run once per bubble; a second run would make one click emit its signal twice.
    switch (getRepeatType(filestate, file.value(QStringLiteral("filetrantype")).toInt())) {
    // A direct receive that failed leaves no file to open, and no repeat link is shown for it.
    case 1:
        m_openLink->hide();
        break;
    // A receive through the file server can always be started again; the resume link joins it when
    // part of the file has arrived.
    case 2:
        m_openLink->hide();
        m_repeatLink->setHyperLinkText(QStringLiteral("重新接收"));
        connect(m_repeatLink, &HyperLinkLabel::clicked, this, &RecordContentFile::_onRereceiveFile);
        m_repeatLink->show();
        m_continueReceiveLink->setVisible(resumable);
        break;
    case 3:
        m_repeatLink->setHyperLinkText(QStringLiteral("重新发送"));
        connect(m_repeatLink, &HyperLinkLabel::clicked, this, &RecordContentFile::_onResendFile);
        m_repeatLink->show();
        break;
    case 4:
        // A one-to-one chat can show resend and resume side by side. In a circle the one repeat
        // link serves for both: it is named 续传 when there is progress, but its click still goes to
        // _onResendFile.
        if (m_data.widgetType == WIDGET_ONE_TO_ONE) {
            m_repeatLink->setHyperLinkText(QStringLiteral("重新发送"));
            m_continueSendLink->setVisible(resumable);
        } else if (resumable) {
            m_repeatLink->setHyperLinkText(QStringLiteral("续传"));
            // The caption now has two characters instead of four. With characters 12 pixels wide,
            // the width of 50 becomes 25, enough for the 24 needed.
            m_repeatLink->setFixedWidth(m_repeatLink->width() / 2);
        } else {
            m_repeatLink->setHyperLinkText(QStringLiteral("重新发送"));
        }
        connect(m_repeatLink, &HyperLinkLabel::clicked, this, &RecordContentFile::_onResendFile);
        m_repeatLink->show();
        break;
    default:
        break;
    }
    // A refused file was never written: nothing to open, and its reason has the row.
    if (MediaReceiveRule::shownFileState(filestate, m_data.send) == 31) {
        m_openLink->hide();
        m_openFolderLink->hide();
    }
    // This overrides the visibility set in initLabels. It tests the stored filestate, not the
    // shown one, so the icon stays for 0 and 1 alone.
    m_onlineIcon->setVisible(filestate == 0 || filestate == 1);
    return true;
}

void RecordContentFile::layOut()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto *upper = new QHBoxLayout;
    upper->setSpacing(10);
    upper->addWidget(m_typeIcon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->addWidget(m_nameLabel);
    auto *line = new QHBoxLayout;
    line->setSpacing(5);
    line->addWidget(m_sizeLabel, 0, Qt::AlignLeft);
    line->addStretch();
    // Hidden links take no room in the layout, so the visible ones close up at the right edge.
    for (QWidget *link : { m_continueSendLink, m_continueReceiveLink, m_repeatLink })
        line->addWidget(link, 0, Qt::AlignRight);
    column->addLayout(line);
    column->addStretch();
    upper->addLayout(column);
    upper->addStretch();
    auto *lower = new QHBoxLayout;
    lower->setSpacing(5);
    lower->addWidget(m_onlineIcon, 0, Qt::AlignLeft);
    // The stretch of 1 gives the state text the width left over by the icon and the links.
    lower->addWidget(m_stateLabel, 1);
    lower->addWidget(m_openLink, 0, Qt::AlignRight);
    lower->addWidget(m_openFolderLink, 0, Qt::AlignRight);
    outer->addLayout(upper);
    outer->addLayout(lower);
}

void RecordContentFile::updateStatus(RCORD_STATUS, const RECORDCONTENTDATA &)
{
}

void RecordContentFile::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The background is painted here, before the child widgets draw themselves on top of it.
    painter.drawPixmap(rect(), QPixmap(Background));
    QWidget::paintEvent(event);
}

void RecordContentFile::_onOpenFile()
{
    if (info().isEmpty())
        return;
    // Just the Failed result brings up the message; other results of openFile pass silently.
    if (DesktopOpener::openFile(localPath()) == DesktopOpener::Failed) {
        MyMessageBox::critical(nullptr, QStringLiteral("错误"), QStringLiteral("文件打开失败，格式不支持或文件不存在!"),
            QMessageBox::Ok, QMessageBox::Ok);
    }
}

void RecordContentFile::_onOpenFolder()
{
    if (!info().isEmpty())
        ShellPlatform::showInFolder(localPath());
}

void RecordContentFile::_onResendFile()
{
    // The bubble starts no transfer itself. The receiver of the signal has to know which record it
    // belongs to, as no data is sent along.
    emit sigResendMsg();
}

void RecordContentFile::_onRereceiveFile()
{
    emit sigReceiveMsg();
}

void RecordContentFile::_onContinueSendFile()
{
    if (!info().isEmpty())
        emit sigContinueSendFile(info().value(QStringLiteral("filepath")).toString());
}

void RecordContentFile::_onContinueReceiveFile()
{
    if (!info().isEmpty())
        emit sigContinueReceiveFile(info().value(QStringLiteral("filepath")).toString());
}
