/*
 * Shows a picture message as a bubble that switches between the scaled picture, a download
 * placeholder, a failure picture with a retry link and a read-receipt cover. The constructor
 * builds the widgets once; afterwards updateStatus() selects the state, while initPicture()
 * decides from the file record in m_data.content what to load. Placeholder and percentage labels
 * stay null when their images cannot be loaded, so they are tested before use. Opening, resending
 * and fetching are only signalled, whereas copying and saving are done here.
 */
#include "recordcontentpicture.h"

#include "cdatabase.h"
#include "clipboard.h"
#include "core.h"
#include "eklog.h"
#include "filemsgtablemodel.h"
#include "hyperlinklabel.h"
#include "mediamsgcontent.h"
#include "settingscontroller.h"
#include "shellplatform.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QUrl>

namespace {

const int MaxWidth = 280;
const QString Placeholder = QStringLiteral(":/qml/ekvo/delegate/images/picloading.png");
const QString Downloading = QStringLiteral(":/qml/ekvo/delegate/images/image_downloading.png");
// Also a marker: initPicture() compares the path with it to keep this resource out of the suffix
// repair.
const QString FailedPicture = QStringLiteral(":/qml/ekvo/images/image-failed.png");
const QString FailedMark = QStringLiteral(":/widget/delegate/msgrecord/images/send-failed.png");
const QSize SpinnerSize(16, 16);

} // namespace

RecordContentPicture::RecordContentPicture(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
{
    setAutoFillBackground(false);
    m_files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg")));
    if (!initialUI())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentPicture: initail UI failed!"));
}

// Keeps the proportions in integer arithmetic: 560x400 becomes 280x200, and 300x100 becomes
// 280x93. Only the width is limited, so a tall narrow picture keeps its full height. A null pixmap
// reports 0x0 and returns early, before the division.
QSize RecordContentPicture::shownSize(const QSize &picture)
{
    if (picture.width() <= MaxWidth - 1)
        return picture;
    return QSize(MaxWidth, picture.height() * MaxWidth / picture.width());
}

// Takes both scales: 0.425 and 42.5 each give 42.5, and exactly 1 counts as the whole fraction,
// giving 100. No percent sign is added.
QString RecordContentPicture::percentText(double progress)
{
    return QString::number(progress <= 1 ? progress * 100 : progress, 'g', 6);
}

bool RecordContentPicture::initialUI()
{
    // The placeholder comes first because it is added to the layout below and initPicture()
    // switches between both labels. updateStatus() follows last, since its marks go into m_layout.
    _initDownloadingProgress();
    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_pictureLabel, 0, Qt::AlignCenter);
    if (m_placeholder)
        m_layout->addWidget(m_placeholder, 0, Qt::AlignCenter);
    initPicture();
    updateStatus(m_data.status, RECORDCONTENTDATA());
    return true;
}

// Nests the percentage in the download image and that in the placeholder, so hiding the
// placeholder hides all three. An early return leaves the remaining pointers null.
void RecordContentPicture::_initDownloadingProgress()
{
    const QPixmap placeholder(Placeholder);
    if (placeholder.isNull()) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("RecordContentPicture::_initDownloadingProgress(): picloading picture is null!"));
        return;
    }
    setFixedHeight(placeholder.height());
    m_placeholder = new QLabel(this);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setPixmap(placeholder);
    m_placeholder->setFixedSize(placeholder.size());
    const QPixmap downloading(Downloading);
    if (downloading.isNull()) {
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("RecordContentPicture::_initDownloadingProgress(): image_downloading picture is null!"));
        return;
    }
    m_downloadingLabel = new QLabel(m_placeholder);
    m_downloadingLabel->setPixmap(downloading);
    m_downloadingLabel->setFixedSize(downloading.size());
    auto *outer = new QHBoxLayout(m_placeholder);
    outer->addWidget(m_downloadingLabel, 0, Qt::AlignCenter);
    m_percentLabel = new QLabel(m_downloadingLabel);
    m_percentLabel->setObjectName(QStringLiteral("percentLabel"));
    m_percentLabel->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    font.setWeight(75);
    m_percentLabel->setFont(font);
    QPalette palette = m_percentLabel->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    m_percentLabel->setPalette(palette);
    auto *inner = new QHBoxLayout(m_downloadingLabel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_percentLabel, 0, Qt::AlignCenter);
}

void RecordContentPicture::_showDownloadingProgress(double progress)
{
    m_pictureLabel->hide();
    if (m_placeholder) {
        setFixedHeight(m_placeholder->height());
        m_placeholder->show();
    }
    if (m_percentLabel)
        m_percentLabel->setText(percentText(progress));
}

// The record may hold a file URL or a plain path; both come out as a native path.
QString RecordContentPicture::localPath() const
{
    const QString stored = info().value(QStringLiteral("filepath")).toString();
    return QDir::toNativeSeparators(stored.startsWith(QLatin1String("file:")) ? QUrl(stored).toLocalFile() : stored);
}

// A received picture without a file record shows the placeholder at 0. With one, filestate -1
// shows the stored progress, 0 and 1 load the file, and other values load the failure picture. An
// own picture skips these checks and is loaded from its path.
void RecordContentPicture::initPicture()
{
    const QVariantMap file = info();
    QString path;
    if (file.isEmpty()) {
        if (!own()) {
            _showDownloadingProgress(0);
            return;
        }
    } else {
        path = localPath();
    }
    if (!own() && !file.isEmpty()) {
        const int state = file.value(QStringLiteral("filestate")).toInt();
        if (state == -1) {
            _showDownloadingProgress(file.value(QStringLiteral("progress")).toDouble());
            return;
        }
        if (state != 0 && state != 1)
            path = FailedPicture;
    }
    QPixmap picture(path);
    if (picture.isNull() && !path.isEmpty() && path != FailedPicture) {
        // A wrong suffix: the file gets the one of its real type, and its row follows it.
        const QString renamed = Utils::getInstance()->defineImageFormat(QStringLiteral("file:///") + path);
        if (renamed != QLatin1String(Utils::FailedPicturePath)) {
            // The row is found by the record's id and takes a file URL, while QPixmap needs the
            // plain path.
            Core::getInstance()->updateFileMsgRecord(file.value(QStringLiteral("id")).toInt(),
                QUrl::fromLocalFile(QUrl(renamed).toLocalFile()).toString());
            picture.load(QUrl(renamed).toLocalFile());
        }
    }
    if (picture.isNull())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentPicture::initPicture: ") + path);
    setPicture(picture);
}

// The aspect ratio can be ignored in scaling because shownSize() has already kept it. A null
// picture clears the label and shrinks it to 0x0.
void RecordContentPicture::setPicture(const QPixmap &picture)
{
    const QSize size = shownSize(picture.size());
    setFixedHeight(size.height());
    m_pictureLabel->setFixedSize(size);
    m_pictureLabel->setPixmap(
        picture.isNull() ? QPixmap() : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (m_placeholder)
        m_placeholder->hide();
    m_pictureLabel->show();
}

void RecordContentPicture::showFailure()
{
    if (own()) {
        // Right to left puts what the layout holds after the picture on its left side.
        m_layout->setDirection(QBoxLayout::RightToLeft);
        showFailedPair(m_layout);
        hideSpinner();
        return;
    }
    const QPixmap failed(FailedPicture);
    // Link and mark are created together, so testing m_link covers both, and the retry signal is
    // connected only once.
    if (!m_link) {
        setFixedHeight(90);
        m_pictureLabel->setFixedSize(failed.size());
        m_pictureLabel->setPixmap(failed);
        m_failureMark = new QLabel(m_pictureLabel);
        m_failureMark->setObjectName(QStringLiteral("failedMark"));
        m_failureMark->setPixmap(QPixmap(FailedMark));
        m_failureMark->setFixedWidth(QPixmap(FailedMark).width());
        m_link = new HyperLinkLabel(m_pictureLabel);
        m_link->setObjectName(QStringLiteral("retryLink"));
        m_link->setHyperLinkText(QStringLiteral("重试"));
        m_link->setTextColor(Qt::red);
        const int w = QFontMetrics(pixelFont(12)).horizontalAdvance(QStringLiteral("重试"));
        m_link->setFixedWidth(w);
        connect(m_link, &HyperLinkLabel::clicked, this, &RecordContentPicture::slot_onReceiveMsg);
        const QSize mark = QPixmap(FailedMark).size();
        // Mark and link stand 8 pixels above the bottom edge. With a failure picture 200 wide, a
        // link 24 wide and a mark 16 wide, the mark spans 144 to 160 and the link 167 to 191,
        // leaving 9 pixels at the right.
        const int y = failed.height() - 8 - mark.height();
        m_failureMark->setGeometry(failed.width() - w - mark.width() - 16, y, mark.width(), mark.height());
        m_link->setGeometry(failed.width() - w - 9, y, w, mark.height());
    }
    if (m_placeholder)
        m_placeholder->hide();
    m_pictureLabel->show();
    m_link->show();
    m_failureMark->show();
    hideSpinner();
}

// An own picture gets a read or unread label. A received one stays behind the cover while the
// receipt is only asked for; once read, it goes through initPicture(), so the file record decides
// what appears.
void RecordContentPicture::showReceipt(RCORD_STATUS status)
{
    if (own()) {
        m_layout->setDirection(QBoxLayout::RightToLeft);
        QLabel *label = ensureOwnReceiptLabel(m_layout);
        label->setFixedSize(24, 18);
        label->setText(status == RCORD_RECEIPT_READ ? QStringLiteral("已读") : QStringLiteral("未读"));
        label->show();
        hideFailedPair();
        hideSpinner();
        return;
    }
    if (status == RCORD_RECEIPT_READ) {
        initPicture();
        if (receiptLabel())
            receiptLabel()->hide();
        m_pictureLabel->show();
        return;
    }
    QLabel *cover = ensureReceiptCover(m_layout);
    setFixedHeight(cover->height());
    m_pictureLabel->hide();
    if (m_placeholder)
        m_placeholder->hide();
    cover->show();
}

void RecordContentPicture::updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data)
{
    // Comes before the switch because the branches read own() and the file record from m_data.
    adoptData(data);
    switch (status) {
    case RCORD_SENDING:
        if (!own())
            return;
        m_layout->setDirection(QBoxLayout::RightToLeft);
        showSpinner(m_layout, SpinnerSize);
        hideFailedPair();
        break;
    case RCORD_SENT:
        hideSpinner();
        hideFailedPair();
        // Link and mark lie on the label that also carries the picture, so they must go before a
        // retried picture appears there.
        if (m_link)
            m_link->hide();
        if (m_failureMark)
            m_failureMark->hide();
        // Reads the file state afresh, so this can still end in the placeholder while filestate is
        // -1.
        if (!own())
            initPicture();
        break;
    case RCORD_FAILED:
        showFailure();
        break;
    case RCORD_RECEIPT_ASKED:
    case RCORD_RECEIPT_READ:
        showReceipt(status);
        break;
    default:
        break;
    }
}

// Only signals the reading; the cover goes when updateStatus() is called with RCORD_RECEIPT_READ.
void RecordContentPicture::clickMsgContent()
{
    if (!own() && m_data.status == RCORD_RECEIPT_ASKED)
        emit sigReadReceiptMsg();
}

void RecordContentPicture::mouseDoubleClickEvent(QMouseEvent *)
{
    emit sigOpenPictureWin();
}

void RecordContentPicture::addActionsToMenu()
{
    QMenu *actions = menu();
    connect(actions->addAction(QStringLiteral("打开")), &QAction::triggered, this, &RecordContentBase::sigOpenPictureWin);
    connect(actions->addAction(QStringLiteral("打开文件夹")), &QAction::triggered, this, &RecordContentPicture::slot_onOpenDir);
    actions->addSeparator();
    connect(actions->addAction(QStringLiteral("复制")), &QAction::triggered, this, &RecordContentPicture::slot_onCopyPicture);
    connect(actions->addAction(QStringLiteral("另存为")), &QAction::triggered, this, &RecordContentPicture::slot_onSaveAs);
}

void RecordContentPicture::slot_onOpenDir()
{
    ShellPlatform::showInFolder(localPath());
}

void RecordContentPicture::slot_onCopyPicture()
{
    // Created on first use and owned by the bubble.
    if (!m_clipboard)
        m_clipboard = new Clipboard(this);
    m_clipboard->setImage(info().value(QStringLiteral("filepath")).toString());
}

// Copies under an interim name beside the target, so a copy that breaks off leaves an existing
// target untouched.
bool RecordContentPicture::copyPicture(const QString &source, const QString &target)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isFile())
        return false;
    // Source and target are one file, perhaps spelled differently: going on would remove the
    // source and put its copy in its place.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return true;
    const QString interim = target + QStringLiteral(".ekcopy");
    // QFile::copy() and QFile::rename() do not overwrite, so a leftover interim file, and later
    // the old target, must be removed first.
    QFile::remove(interim);
    if (!QFile::copy(source, interim))
        return false;
    // If the old target cannot be removed, the rename is not tried and only the interim file is
    // dropped.
    if ((to.exists() && !QFile::remove(target)) || !QFile::rename(interim, target)) {
        QFile::remove(interim);
        return false;
    }
    return true;
}

// Starts in the folder of the last upload; remembers the chosen folder as the last download's.
void RecordContentPicture::slot_onSaveAs()
{
    const QString group = QStringLiteral("filetranspath");
    const QString key = QStringLiteral("downloadpath");
    const QString stored = SettingsController::getInstance()->getValue(QStringLiteral("uploadpath"), group).toString();
    // The setting holds a file URL; without one the dialog starts in the working directory.
    const QString start = stored.isEmpty() ? QDir::currentPath() : QDir::toNativeSeparators(QUrl(stored).toLocalFile());
    const QString proposed = MediaMsgContent::pathInFolder(start, info().value(QStringLiteral("localname")).toString());
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("另存图片"), proposed, QStringLiteral("Images (*.jpg *.png *.bmp)"));
    if (chosen.isEmpty())
        return;
    // Stored before copying, so the folder is remembered even when the copy fails.
    SettingsController::getInstance()->setValue(
        QUrl::fromLocalFile(QFileInfo(chosen).absolutePath()).toString(), key, group);
    if (!copyPicture(localPath(), chosen))
        return;
    // From here on the record means the saved copy: the table row and m_data both take the new
    // path, which later folder and copy actions then use.
    QVariantMap file = info();
    file.insert(QStringLiteral("filepath"), QUrl::fromLocalFile(chosen).toString());
    file.insert(QStringLiteral("localname"), QFileInfo(chosen).fileName());
    if (m_files)
        m_files->updatePath(file.value(QStringLiteral("id")).toInt(), QUrl::fromLocalFile(chosen).toString());
    m_data.content = file;
}

void RecordContentPicture::slot_onResendMsg()
{
    emit sigResendMsg();
}

// The picture is fetched again into this record, which stays.
void RecordContentPicture::slot_onReceiveMsg()
{
    emit sigReceiveMsg();
}
