/*
 * Builds a fixed-size dialog from a title bar, an icon with text and a button box, and reports the
 * answer as a standard-button value. A click goes through onButtonClicked(), which stores the
 * button and ends the dialog; the title bar's close ends it with no button stored. The blocking
 * calls share run(), which reads the stored button after exec() returns. The non-blocking ones
 * return a box that frees itself, and their callers listen to finished().
 */
#include "mymessagebox.h"

#include "screenplacement.h"
#include "titlebar.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString InformationIcon = QStringLiteral(":/qml/ekvo/components/images/dialogs/information.png");
const QString CriticalIcon = QStringLiteral(":/qml/ekvo/components/images/dialogs/critical.png");
const QString QuestionIcon = QStringLiteral(":/qml/ekvo/components/images/dialogs/question.png");

} // namespace

// The order matters: the button box must exist before setDefaultButton() and translateUI() use it,
// and the fixed size must be set before centreOnPrimaryScreen() reads width() and height().
MyMessageBox::MyMessageBox(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
    : QDialog(parent, Qt::FramelessWindowHint)
{
    m_titleBar = new TitleBar(this);
    m_titleBar->setTitleName(title);
    setWindowTitle(title);
    m_titleBar->setBtnMaxVisible(false);
    m_titleBar->setBtnMinVisible(false);
    m_titleBar->setBtnSettingVisible(false);
    setFixedSize(300, 150);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(buttons)), this);
    setDefaultButton(defaultButton);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(35, 35);
    m_icon->setScaledContents(true);
    // Only a starting picture: run() and the two show functions replace it through setIcon().
    m_icon->setPixmap(QPixmap(InformationIcon));
    // The text may come from a peer or the server: never read as mark-up.
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("messageBoxText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setOpenExternalLinks(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_midWidget = new QWidget(this);
    m_midWidget->setObjectName(QStringLiteral("midWidget"));
    m_midRow = new QHBoxLayout(m_midWidget);
    m_midRow->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_midRow->addWidget(m_text, 1, Qt::AlignVCenter);

    m_column = new QVBoxLayout(this);
    m_column->addWidget(m_titleBar);
    m_column->addWidget(m_midWidget);
    m_column->addWidget(m_buttonBox);
    m_column->setContentsMargins(1, 1, 1, 1);

    setObjectName(QStringLiteral("myMessageBox"));
    translateUI();
    centreOnPrimaryScreen();

    connect(m_titleBar, &TitleBar::signal_close, this, &MyMessageBox::slot_close);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &MyMessageBox::onButtonClicked);
}

MyMessageBox::~MyMessageBox() = default;

void MyMessageBox::centreOnPrimaryScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The area's own origin is added because a task bar or a second screen can shift it. For an
    // area of 1920 x 1040 at (0, 0) the 300 x 150 box goes to (810, 445). Without a screen the
    // area is empty and this gives (-150, -75), which is then passed through
    // ScreenPlacement::inside() like any other point.
    const QPoint centred(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    setGeometry(QRect(ScreenPlacement::inside(area, size(), centred), size()));
}

// Runs once from the constructor and again on each language change. Buttons the box was not made
// with come back null and are skipped; standard buttons outside these four keep the caption Qt
// gave them.
void MyMessageBox::translateUI()
{
    static const QList<QPair<QMessageBox::StandardButton, const char *>> Captions {
        { QMessageBox::Yes, "是" }, { QMessageBox::No, "否" }, { QMessageBox::Ok, "确定" }, { QMessageBox::Cancel, "取消" } };
    for (const auto &caption : Captions) {
        if (QPushButton *button = m_buttonBox->button(QDialogButtonBox::StandardButton(int(caption.first)))) {
            button->setObjectName(QStringLiteral("msgBoxBtn"));
            button->setText(tr(caption.second));
            // The caption, not a theme's icon, says what the button does.
            button->setIcon(QIcon());
            // Its rule of the style sheet goes by the name just given.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
}

void MyMessageBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        translateUI();
    else
        QDialog::changeEvent(event);
}

void MyMessageBox::setIcon(const QString &path)
{
    m_icon->setPixmap(QPixmap(path));
}

void MyMessageBox::setText(const QString &text)
{
    m_text->setText(text);
}

void MyMessageBox::setDefaultButton(QPushButton *button)
{
    // A null button or one from outside this box is ignored, and the previous default stays.
    if (!button || !m_buttonBox->buttons().contains(button))
        return;
    m_defaultButton = button;
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

void MyMessageBox::setDefaultButton(QMessageBox::StandardButton button)
{
    // The two enumerations give the same button the same number, so the cast through int is exact.
    // A value with no button in the box, such as NoButton, yields null and changes nothing.
    setDefaultButton(m_buttonBox->button(QDialogButtonBox::StandardButton(int(button))));
}

QAbstractButton *MyMessageBox::clickedButton() const
{
    return m_clickedButton;
}

// A null button gives NoButton (0), which is how run() reports a box closed without a click.
QMessageBox::StandardButton MyMessageBox::standardButton(QAbstractButton *button) const
{
    return QMessageBox::StandardButton(int(m_buttonBox->standardButton(button)));
}

void MyMessageBox::onButtonClicked(QAbstractButton *button)
{
    // Stored before done(), because done() emits finished() and lets exec() return, and both sides
    // may then ask for clickedButton(). The result is the button's own number, 1024 for OK, not
    // QDialog::Accepted (1), so accepted() is not emitted: listeners need finished().
    m_clickedButton = button;
    done(standardButton(button));
}

void MyMessageBox::slot_close()
{
    // Closing a visible dialog rejects it, so finished() carries 0 and m_clickedButton stays null.
    close();
}

void MyMessageBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // The distance from the box's corner to the cursor stays fixed for the whole drag. Pressed at
    // (850, 460) with the box at (810, 445) it is (40, 15); a cursor at (900, 500) then puts the
    // box at (860, 485).
    m_dragOffset = event->globalPos() - pos();
    event->accept();
}

void MyMessageBox::mouseMoveEvent(QMouseEvent *event)
{
    // The second test stops a drag whose release never arrived here.
    if (!m_dragging || event->buttons() == Qt::NoButton)
        return;
    // The title bar passes its mouse events on, so a drag begun there moves the box twice per
    // event. This target is absolute, so the second move lands on the same point.
    move(event->globalPos() - m_dragOffset);
    event->accept();
}

void MyMessageBox::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

QMessageBox::StandardButton MyMessageBox::run(const QString &icon, QWidget *parent, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    MyMessageBox box(parent, title, text, buttons, defaultButton);
    box.setIcon(icon);
    box.exec();
    // Read while the box is still alive: the button belongs to it and goes when this function
    // returns.
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton MyMessageBox::question(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return run(QuestionIcon, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MyMessageBox::critical(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return run(CriticalIcon, parent, title, text, buttons, defaultButton);
}

MyMessageBox *MyMessageBox::showCritical(const QString &title, const QString &text)
{
    auto *box = new MyMessageBox(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
    box->setIcon(CriticalIcon);
    // Without a parent nobody else owns the box. deleteLater() waits for the event loop, so slots
    // on finished() can still use it, but a caller must not keep the returned pointer beyond that.
    connect(box, &QDialog::finished, box, &QObject::deleteLater);
    box->show();
    return box;
}

MyMessageBox *MyMessageBox::showQuestion(const QString &title, const QString &text)
{
    auto *box = new MyMessageBox(nullptr, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    box->setIcon(QuestionIcon);
    connect(box, &QDialog::finished, box, &QObject::deleteLater);
    box->show();
    return box;
}

QMessageBox::StandardButton MyMessageBox::information(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return run(InformationIcon, parent, title, text, buttons, defaultButton);
}
