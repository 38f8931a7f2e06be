/*
 * Builds the tool row, the input box and the send row and turns the user's actions into signals.
 * Text, pictures, files and clips pass refuseOffline() before they are emitted, so an off-line
 * user gets a prompt instead. A recording is one state held by m_recording, m_seconds and the
 * timer together: onRecordAudio() starts it, and stopAndSendClip() or slot_onCancelRecording()
 * ends it and resets them. While it runs, the send button sends the clip and not the typed text.
 * Two choices, the send key and hiding the main window for a capture, are kept as settings.
 */
#include "chattoolbar.h"

#include "datamanager.h"
#include "ekaudiotools.h"
#include "facewidget.h"
#include "onlinestatcontroller.h"
#include "pushbutton.h"
#include "rectimagebutton.h"
#include "screenplacement.h"
#include "screenshotwidget.h"
#include "settingscontroller.h"
#include "textinputedwidget.h"
#include "uniquepath.h"
#include "windowcontroller.h"

#include <QActionGroup>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString Images = QStringLiteral(":/widget/components/images/");
const QString OfflinePrompt = QStringLiteral("您已离线，请上线后重试！");
const QString RecordingPicture = QStringLiteral(":/qml/ekvo/components/images/chattoolbar/chattoolbar-recording.png");
const QString ChatGroup = QStringLiteral("chat");

// Switches are stored as the words "true" and "false", so callers compare strings and name the
// word that a missing key counts as.
QString chatSetting(const QString &key, const QString &fallback)
{
    return SettingsController::getInstance()->getValue(key, ChatGroup, fallback).toString();
}

void setChatSetting(const QString &key, const QString &value)
{
    // setValue() takes the value first, getValue() the key first. All three arguments are strings
    // here, so a swapped order would still compile.
    SettingsController::getInstance()->setValue(value, key, ChatGroup);
}

// A flat button whose palette gives the send row's dark button colour on white.
PushButton *sendRowButton(const QString &text, const QString &picture, QSize size, QWidget *parent)
{
    auto *button = new PushButton(text, parent);
    button->setBtnPicName(picture);
    button->setFlat(true);
    button->setFixedSize(size);
    return button;
}
} // namespace

ChatToolBar::ChatToolBar(int kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setAutoFillBackground(true);
    m_input = new TextInputedWidget(kind, this);
    m_input->setMinimumHeight(80);
    m_recordTimer = new QTimer(this);
    connect(m_recordTimer, &QTimer::timeout, this, &ChatToolBar::slot_onRecordTimeout);

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    buildButtonRow(buttons);
    auto *sendRow = new QHBoxLayout;
    buildSendRow(sendRow);
    layout->addLayout(buttons);
    layout->addWidget(m_input);
    layout->addLayout(sendRow);
    layout->setAlignment(sendRow, Qt::AlignRight);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 0, 10, 2);

    initPopupMenu();
    m_shotAction = new QAction(this);
    // A shortcut works only for an action that some widget holds, hence the addAction() below.
    m_shotAction->setShortcut(QKeySequence(Qt::ALT + Qt::Key_A));
    addAction(m_shotAction);
    connect(m_shotAction, &QAction::triggered, this, &ChatToolBar::slot_onOpenScreenShotWidget);

    connect(m_input, &TextInputedWidget::sigSendText, this, &ChatToolBar::slot_onSendMsg);
    connect(m_input, &TextInputedWidget::sigSendPicture, this, &ChatToolBar::onSendPicture);
    connect(m_input, &TextInputedWidget::sigSendFiles, this, &ChatToolBar::onSendFiles);
    // Hooks signals of m_input, so it has to run after the input is built. Without this call
    // m_atList stays null.
    if (m_kind == 1)
        initMentions();
}

ChatToolBar::~ChatToolBar()
{
    // Hides and releases an open picker while the toolbar's own members still exist.
    closeFace();
}

void ChatToolBar::buildButtonRow(QBoxLayout *layout)
{
    // Builds a tool button with the toolbar as parent and ties its click to a slot; the slots take
    // no argument, so the connection drops the bool that clicked() carries.
    const auto tool = [this](const QString &picture, const QString &text, void (ChatToolBar::*slot)()) {
        auto *button = new RectImageButton(Images + picture, text, this);
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    m_faceButton = tool(QStringLiteral("facebtn-normal.png"), tr("表情"), &ChatToolBar::slot_onOpenFaceWidget);
    m_faceButton->setObjectName(QStringLiteral("faceBtn"));
    auto *shot = tool(QStringLiteral("screenshotbtn-normal.png"), tr("截图"), &ChatToolBar::slot_onOpenScreenShotWidget);
    shot->setObjectName(QStringLiteral("screenShotBtn"));
    auto *shotMenu = tool(QStringLiteral("arrow_down.png"), QString(), &ChatToolBar::slot_onOpenScreenShotMenu);
    shotMenu->setObjectName(QStringLiteral("screenShotMenuBtn"));
    auto *picture = tool(QStringLiteral("picbtn-normal.png"), tr("图片"), &ChatToolBar::slot_onOpenPicFileDialog);
    m_recordButton = tool(QStringLiteral("recordbtn-normal.png"), tr("语音"), &ChatToolBar::onRecordAudio);
    m_recordButton->setObjectName(QStringLiteral("recordBtn"));
    m_recordButton->setCheckable(true);
    layout->addWidget(m_faceButton);
    layout->addSpacing(15);
    layout->addWidget(shot);
    // No spacing between the capture button and its arrow, so that the two read as one split
    // button.
    layout->addWidget(shotMenu);
    layout->addSpacing(15);
    layout->addWidget(picture);
    layout->addSpacing(15);
    layout->addWidget(m_recordButton);
    layout->addSpacing(15);
    // One-to-one gets the receipt button, a circle the @ button in the same place. m_receiptButton
    // therefore stays null for a circle, and setReceiptStat() has to check it.
    if (m_kind == 0) {
        m_receiptButton
            = tool(QStringLiteral("receiptbtn-normal.png"), tr("不需要回执"), &ChatToolBar::slot_onReceiptBtnClicked);
        m_receiptButton->setObjectName(QStringLiteral("receiptBtn"));
        m_receiptButton->setCheckable(true);
        layout->addWidget(m_receiptButton);
    } else {
        auto *at = tool(QStringLiteral("atbtn-normal.png"), tr("@TA"), &ChatToolBar::slot_onAtBtnClicked);
        at->setObjectName(QStringLiteral("atBtn"));
        layout->addWidget(at);
    }
    // The stretch takes up the free width and pushes the history button to the right end.
    layout->addStretch();
    const QPixmap history(Images + QStringLiteral("msgrecordbtn-normal.png"));
    m_historyButton = new QPushButton(QIcon(history), tr("消息记录"), this);
    m_historyButton->setIconSize(history.size());
    m_historyButton->setFlat(true);
    m_historyButton->setCheckable(true);
    m_historyButton->setObjectName(QStringLiteral("msgRecordBtn"));
    connect(m_historyButton, &QPushButton::clicked, this, &ChatToolBar::slot_onMsgRecordPressed);
    layout->addWidget(m_historyButton);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The label and the cancel button start hidden; updateRecordIndicator() shows them for as long as
// a recording runs.
void ChatToolBar::buildSendRow(QBoxLayout *layout)
{
    m_recordLabel = new QLabel(this);
    m_recordLabel->setObjectName(QStringLiteral("recordLabel"));
    m_recordLabel->setMaximumSize(200, 30);
    m_recordLabel->setAutoFillBackground(false);
    m_recordLabel->hide();
    m_cancelButton = sendRowButton(tr("取消"), Images + QStringLiteral("sendmsg"), QSize(70, 30), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelRecordBtn"));
    m_cancelButton->hide();
    m_sendButton = sendRowButton(tr("发送(s)"), Images + QStringLiteral("sendmsg"), QSize(70, 30), this);
    m_sendButton->setObjectName(QStringLiteral("sendMsgPushBtn"));
    m_enterButton = sendRowButton(QString(), Images + QStringLiteral("sendmsg-arrow"), QSize(30, 30), this);
    m_enterButton->setObjectName(QStringLiteral("enterMenuBtn"));
    // A QColor made from a QRgb ignores the alpha byte, so 0x000008 is an opaque near-black. The
    // palette goes to the cancel and send buttons, not to the arrow.
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(QRgb(0x000008)));
    palette.setColor(QPalette::Window, Qt::white);
    m_cancelButton->setPalette(palette);
    m_sendButton->setPalette(palette);
    connect(m_cancelButton, &QPushButton::clicked, this, &ChatToolBar::slot_onCancelRecording);
    connect(m_sendButton, &QPushButton::clicked, this, &ChatToolBar::slot_onSendMsg);
    connect(m_enterButton, &QPushButton::clicked, this, &ChatToolBar::slot_onPopEnterMenu);
    layout->addWidget(m_recordLabel, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(m_cancelButton);
    layout->addSpacing(4);
    layout->addWidget(m_sendButton);
    layout->addWidget(m_enterButton, 0, Qt::AlignRight);
    layout->setSpacing(0);
}

void ChatToolBar::initPopupMenu()
{
    // With nothing stored, Enter sends.
    const bool enterSends = chatSetting(QStringLiteral("enterToSend"), QStringLiteral("true")) == QLatin1String("true");
    m_enterMenu = new QMenu(this);
    m_enterMenu->setObjectName(QStringLiteral("enterMenu"));
    auto *group = new QActionGroup(m_enterMenu);
    group->setExclusive(true);
    QAction *enter = m_enterMenu->addAction(tr("按Enter键发送消息"));
    QAction *ctrlEnter = m_enterMenu->addAction(tr("按Ctrl+Enter键发送消息"));
    for (QAction *action : { enter, ctrlEnter }) {
        action->setCheckable(true);
        group->addAction(action);
    }
    (enterSends ? enter : ctrlEnter)->setChecked(true);
    // One connection is enough: the group is exclusive, so choosing the other action unchecks this
    // one and toggled(false) stores "false". It is made after setChecked(), or opening the toolbar
    // would write the setting back.
    connect(enter, &QAction::toggled, this, &ChatToolBar::slot_onEnterMsgType);
}

bool ChatToolBar::online()
{
    // Status 0 is on line; every other value counts as off line.
    return OnlineStatController::getInstance()->getOnlineStat() == 0;
}

// True (with the prompt) when the user is off line.
bool ChatToolBar::refuseOffline()
{
    if (online())
        return false;
    emit sigShowPrompt(OfflinePrompt);
    return true;
}

// Keeps the flag and the button in step, for a call from outside as well as for a click. Without a
// button only the flag changes.
void ChatToolBar::setReceiptStat(bool on)
{
    m_receipt = on;
    if (!m_receiptButton)
        return;
    m_receiptButton->setChecked(on);
    m_receiptButton->setToolTip(on ? tr("需要回执") : tr("不需要回执"));
}

// The click has already toggled the checkable button. The flag is inverted here and the button
// then set from it, so the two cannot drift apart; setChecked() emits no clicked(), so the slot is
// not entered again.
void ChatToolBar::slot_onReceiptBtnClicked()
{
    setReceiptStat(!m_receipt);
}

void ChatToolBar::slot_onMsgRecordPressed()
{
    emit sigOpenHistory();
}

// ---- sending ----

void ChatToolBar::slot_onSendMsg()
{
    // Returns before clear(), so the typed text stays in the box for a later try.
    if (refuseOffline())
        return;
    // A running recording takes over the send button and the send key: the clip goes out, and the
    // text waits for the next press.
    if (m_recording) {
        stopAndSendClip();
        return;
    }
    if (m_kind == 0)
        emit sigSendText(m_input->toPlainText());
    else
        sendCircleText();
    m_input->clear();
}

void ChatToolBar::slot_onEnterMsgType(bool checked)
{
    setChatSetting(QStringLiteral("enterToSend"), checked ? QStringLiteral("true") : QStringLiteral("false"));
}

void ChatToolBar::slot_onPopEnterMenu()
{
    // The point is given in toolbar coordinates: a toolbar of 600 x 200 opens the menu at (570,
    // 196), near its lower right corner.
    m_enterMenu->exec(mapToGlobal(QPoint(width() - 30, height() - 4)));
}

void ChatToolBar::onSendFiles(QStringList listFiles)
{
    if (!refuseOffline())
        emit sigSendFiles(listFiles);
}

// Serves the input box and the capture window alike; both kinds of picture leave as sigScreenShot.
void ChatToolBar::onSendPicture(QUrl url)
{
    if (!refuseOffline())
        emit sigScreenShot(url);
}

void ChatToolBar::slot_onOpenPicFileDialog()
{
    if (refuseOffline())
        return;
    // Qt splits a filter's patterns at blanks.
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(this, tr("选择图片"),
        SettingsController::getInstance()->uploadFolder(), tr("图像文件(*.png *.jpg *.jpeg *.bmp)"));
    // A cancelled dialog gives an empty list, and nothing is sent. The strings are URLs with their
    // scheme, not local paths.
    if (!urls.isEmpty())
        emit sigSendPictures(QUrl::toStringList(urls));
}

// ---- emoticons ----

void ChatToolBar::slot_onOpenFaceWidget()
{
    // The picker lives only while it is open: closeFace() drops it, so the next click builds and
    // connects a new one. A click while it is open places and shows the same one again.
    if (!m_face) {
        m_face = new FaceWidget(this);
        m_face->setObjectName(QStringLiteral("faceWidget"));
        connect(m_face, &FaceWidget::signal_selectedFace, this, &ChatToolBar::slot_onSelectedFace);
        connect(m_face, &FaceWidget::signal_destroyed, this, &ChatToolBar::slot_onFaceDestroyed);
        connect(m_face, &FaceWidget::signal_cancelled, this, &ChatToolBar::slot_onFaceCancelled);
    }
    const QPoint at = m_faceButton->mapToGlobal(m_faceButton->pos());
    ScreenPlacement::moveInside(m_face, QPoint(at.x() - 6, at.y() - 6 - m_face->height()));
    m_face->show();
    m_face->activateWindow();
    m_face->setFocus(Qt::OtherFocusReason);
}

void ChatToolBar::slot_onSelectedFace(QString strSign)
{
    closeFace();
    m_input->insertPlainText(strSign);
    // The picker took the activation: the pane gets it back, so it counts as shown again.
    window()->activateWindow();
    m_input->setFocus();
}

void ChatToolBar::slot_onFaceDestroyed()
{
    closeFace();
}

// Escape in the picker: the input gets the keys again.
void ChatToolBar::slot_onFaceCancelled()
{
    closeFace();
    window()->activateWindow();
    m_input->setFocus();
}

// Reached from a choice, from Escape, from the picker's own end and from the destructor. A second
// call finds null and does nothing.
void ChatToolBar::closeFace()
{
    if (!m_face)
        return;
    FaceWidget *face = m_face;
    // Cleared before hide(), so that a closeFace() set off by the hiding returns at once.
    m_face = nullptr;
    face->hide();
    // The call can come from a signal of the picker itself, so the object has to outlive the
    // current handler; a plain delete would pull it away from under its own code.
    face->deleteLater();
}

// ---- screen capture ----

void ChatToolBar::slot_onOpenScreenShotWidget()
{
    QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
    // The main window has to go before the screen is grabbed below, or the picture would contain
    // it.
    if (chatSetting(QStringLiteral("hideWhenShot"), QStringLiteral("false")) == QLatin1String("true") && main
        && main->isVisible())
        main->hide();
    // The capture window is kept for later use, so finishScreenShot is connected once and a
    // capture reaches onSendPicture() once.
    if (!m_screenShot) {
        m_screenShot = new ScreenShotWidget(this);
        connect(m_screenShot, &ScreenShotWidget::finishScreenShot, this, &ChatToolBar::onSendPicture);
    }
    // Grabbed before show(), or the capture window would be in its own picture.
    const QPixmap screen = m_screenShot->getFullScreenPixmap();
    m_screenShot->show();
    m_screenShot->loadBackGroundPixmap(screen);
}

void ChatToolBar::slot_onOpenScreenShotMenu()
{
    const QPoint at = QCursor::pos();
    QMenu menu;
    menu.addAction(tr("屏幕截图(热键Alt+A)"), this, &ChatToolBar::slot_onOpenScreenShotWidget);
    QAction *hide = menu.addAction(tr("截图时隐藏当前窗口"), this, &ChatToolBar::slot_onActionScreenShotSet);
    hide->setCheckable(true);
    // setChecked() does not emit triggered(), so showing the stored choice does not run the slot
    // and flip it.
    hide->setChecked(chatSetting(QStringLiteral("hideWhenShot"), QStringLiteral("false")) == QLatin1String("true"));
    menu.exec(at);
}

void ChatToolBar::slot_onActionScreenShotSet()
{
    // Flips what is stored and does not ask the action for its check mark. A missing setting reads
    // as off, so the first choice stores "true".
    const bool on = chatSetting(QStringLiteral("hideWhenShot"), QString()) == QLatin1String("true");
    setChatSetting(QStringLiteral("hideWhenShot"), on ? QStringLiteral("false") : QStringLiteral("true"));
}

// ---- voice clips ----

void ChatToolBar::onRecordAudio()
{
    // The same button starts and ends a recording; the second press sends the clip.
    if (m_recording) {
        stopAndSendClip();
        return;
    }
    if (!refuseOffline()) {
        const QString path = UniquePath::of(DataManager::getInstance()->getTempDir(),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")), QString());
        // Kept for stopAndSendClip(), which emits this path. When startRecord() fails, m_recording
        // stays false and the path goes unused.
        m_clipUrl = QUrl::fromLocalFile(path);
        switch (EKSDK_NAMESPACE::EkAudioTools::getInstance()->startRecord(path)) {
        case 0:
            // m_seconds is already 0 here, because both ways of ending a recording reset it.
            m_recordTimer->start(1000);
            m_recording = true;
            updateRecordIndicator();
            break;
        case 1: emit sigShowPrompt(tr("录音设备正忙，请稍微再试！")); break;
        case 2: emit sigShowPrompt(tr("未检测到可用的录音设备！")); break;
        default: emit sigShowPrompt(tr("音频文件写入失败！")); break;
        }
    }
    // The click toggled the button by itself. This releases it again when the user is off line or
    // the recording did not start.
    m_recordButton->setChecked(m_recording);
}

// Runs once a second during a recording. The 60th tick raises m_seconds to 60, shows it and then
// ends the clip, which goes out with a length of 60.
void ChatToolBar::slot_onRecordTimeout()
{
    ++m_seconds;
    updateRecordIndicator();
    if (m_seconds >= MaxClipSeconds)
        stopAndSendClip();
}

// Ends the recording; the clip goes out only while the user is on line (else it is dropped with
// the off-line prompt).
void ChatToolBar::stopAndSendClip()
{
    if (!m_recording)
        return;
    // The recorder is stopped before the signal goes out, as the receiver is handed the path of
    // the recorded file.
    EKSDK_NAMESPACE::EkAudioTools::getInstance()->stopRecord();
    // Copied, because m_seconds is reset before the signal is emitted.
    const int seconds = m_seconds;
    m_recordTimer->stop();
    m_seconds = 0;
    m_recording = false;
    m_recordButton->setChecked(false);
    updateRecordIndicator();
    if (!refuseOffline())
        emit sigSendAudio(m_clipUrl.toLocalFile(), seconds);
}

void ChatToolBar::slot_onCancelRecording()
{
    m_recordTimer->stop();
    // Remembered before the flag is cleared, so that stopRecord() is called only when a recording
    // really ran. No send signal follows from here.
    const bool wasRecording = m_recording;
    m_recording = false;
    updateRecordIndicator();
    m_seconds = 0;
    m_recordButton->setChecked(false);
    if (wasRecording)
        EKSDK_NAMESPACE::EkAudioTools::getInstance()->stopRecord();
}

void ChatToolBar::updateRecordIndicator()
{
    // The text is renewed only while recording; afterwards the label is hidden and its old text
    // does not matter. The first arg() fills %1 with the picture, the second %2 with the time, so
    // after 7 ticks the label reads 7. The 60 is written into the text and has to follow
    // MaxClipSeconds.
    if (m_recording)
        m_recordLabel->setText(
            tr("<img src = %1> 正在录音... %2秒(可录制60秒)").arg(RecordingPicture).arg(m_seconds));
    m_recordLabel->setVisible(m_recording);
    m_cancelButton->setVisible(m_recording);
}
