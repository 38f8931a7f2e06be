/*
 * Drives the program's custom widgets with synthetic events and compares what they show, emit or
 * return with expected pictures, signal counts, texts and positions. Data-driven tests come in
 * pairs: the function ending in _data fills a table, and its partner runs once per row and fetches
 * the columns by name. The first slot registers the resources and applies the application style
 * sheet, on which the later slots rely for their pictures and looks. Pictures are compared as
 * images of one pixel format, through the small helpers below. The message box test answers a
 * blocking call from a timer that fires inside that call's own event loop.
 */
#include "chatcomingpraywidget.h"
#include "testscene.h"
#include "ekimagebutton.h"
#include "ektestgui.h"
#include "hyperlinklabel.h"
#include "mymessagebox.h"
#include "pushbutton.h"
#include "shellstartup.h"
#include "titlebar.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

// Ends with a slash, so a file name can be appended directly.
const QString LoginDir = QStringLiteral(":/widget/components/images/login/");

// Converts to one fixed pixel format, because QImage comparison also looks at the format: the same
// picture loaded from a file and taken from a label could otherwise compare unequal.
QImage imageOf(const QPixmap &picture)
{
    return picture.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A path that cannot be loaded gives a null pixmap and so a null image, not an error; a mistyped
// expected path shows up only as a failed comparison.
QImage imageOf(const QString &path)
{
    return imageOf(QPixmap(path));
}

// Returns a null image when the label holds no picture, which lets the disabled-button test ask
// for a blank face with isNull().
QImage shown(const QLabel &label)
{
    return label.pixmap(Qt::ReturnByValue).isNull() ? QImage() : imageOf(label.pixmap(Qt::ReturnByValue));
}

// Delivers the event synchronously, so the widget has already reacted when this returns and the
// next line can check it. The event may live on the stack because sendEvent, unlike postEvent,
// does not take ownership.
void sendEvent(QWidget *widget, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The picture controls shared by the widget windows, the message box and its title bar.
class TestWidgetControls : public EkTest::CleanStart
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, so the picture written by
    // clearIcon() lasts for the whole run.
    QTemporaryDir m_dir;

    // A see-through picture of the backdrops' size, so a grab shows only the backdrop.
    QString clearIcon()
    {
        // Written on the first call and reused afterwards; the buttons take a path, not an image,
        // which is why the picture has to exist as a file.
        const QString path = m_dir.filePath("clear.png");
        if (!QFile::exists(path)) {
            QImage clear(30, 30, QImage::Format_ARGB32);
            clear.fill(Qt::transparent);
            clear.save(path);
        }
        return path;
    }

    // Renders the widget and reads its middle pixel. For a 30 by 30 button that is (15, 15), the
    // same point the backdrop test reads from the backdrop files.
    static QRgb centre(QWidget *widget)
    {
        return widget->grab().toImage().pixel(widget->width() / 2, widget->height() / 2);
    }

private slots:
    void initTestCase()
    {
        // Must come first: the style sheet opened next lies under a resource path, and so do the
        // pictures used by the later tests.
        ShellStartup::registerResources();
        QFile sheet(":/qss/ekvowidget.qss");
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(ShellStartup::styleSheetText(sheet.readAll()));
    }

    // Each row gives the pressed and hover paths, the expected return value, and the pictures
    // expected after a press and on hover. An empty path is an allowed omission and still returns
    // true, while a path that does not load returns false; in both cases a fallback picture is
    // shown.
    void imageButtonPictures_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("hover");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("pressedShown");
        QTest::addColumn<QString>("hoverShown");
        const QString normal = LoginDir + "closeNormal.png";
        const QString pressed = LoginDir + "closePressed.png";
        const QString hover = LoginDir + "closeHover.png";
        QTest::newRow("all three") << pressed << hover << true << pressed << hover;
        QTest::newRow("no hover: pressed") << pressed << "" << true << pressed << pressed;
        QTest::newRow("neither: normal") << "" << "" << true << normal << normal;
        // A failed call still keeps what loaded before the failure: the pressed picture is in use
        // and also stands in for hover.
        QTest::newRow("hover missing") << pressed << ":/missing.png" << false << pressed << pressed;
        // The hover path is valid here, yet hover is expected to show the normal picture, so a
        // pressed picture that fails to load also keeps the hover picture from being used.
        QTest::newRow("pressed missing") << ":/missing.png" << hover << false << normal << normal;
    }

    void imageButtonPictures()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, hover);
        QFETCH(bool, result);
        QFETCH(QString, pressedShown);
        QFETCH(QString, hoverShown);
        EkImageButton button;
        QCOMPARE(button.setPictures(LoginDir + "closeNormal.png", pressed, hover), result);
        QCOMPARE(shown(button), imageOf(LoginDir + "closeNormal.png"));
        // Hover is checked before the press, since the press changes the picture.
        sendEvent(&button, QEvent::Enter);
        QCOMPARE(shown(button), imageOf(hoverShown));
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(shown(button), imageOf(pressedShown));
    }

    void imageButtonRefusesAMissingNormalPicture()
    {
        EkImageButton button;
        QVERIFY(button.setPictures(LoginDir + "closeNormal.png"));
        // The normal picture is the one that cannot be left out. A refused call must leave the
        // earlier set untouched, which the next comparison proves by still finding
        // closeNormal.png.
        QVERIFY(!button.setPictures(":/missing.png", LoginDir + "closePressed.png"));
        QCOMPARE(shown(button), imageOf(LoginDir + "closeNormal.png"));
        // The overload taking pixmaps follows the same rule: a null normal picture is refused even
        // though the pressed one is valid.
        QVERIFY(!button.setPictures(QPixmap(), QPixmap(LoginDir + "closePressed.png"), QPixmap()));
    }

    // Press and release rules of the four clickable controls: which presses report, and when.
    void clicks_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("releaseInside");
        // Both counts are running totals read from one spy. A push button expects 1 after the
        // press and still 1 after the release, so the release must add nothing; a link expects 0
        // and then 1.
        QTest::addColumn<int>("onPress");
        QTest::addColumn<int>("afterRelease");
        for (const char *control : { "image", "link", "pushIcon", "pushNamed" }) {
            const bool onPress = QByteArray(control).startsWith("push");
            const bool link = QByteArray(control) == "link";
            // The bool is cast because the column was declared as int, and the test table insists
            // on the declared type.
            QTest::addRow("%s left", control) << control << int(Qt::LeftButton) << true << int(onPress) << 1;
            QTest::addRow("%s right", control) << control << int(Qt::RightButton) << true << 0 << 0;
            // Dragged out before the release: a picture button cancels, a push button has
            // already reported; a link reports any left release it gets.
            QTest::addRow("%s left, released outside", control)
                << control << int(Qt::LeftButton) << false << int(onPress) << int(onPress || link);
        }
    }

    void clicks()
    {
        QFETCH(QString, control);
        QFETCH(int, button);
        QFETCH(bool, releaseInside);
        QFETCH(int, onPress);
        QFETCH(int, afterRelease);
        // Parent of the control, which it deletes at the end of the row. The spy is declared later
        // and is therefore destroyed before the control it watches.
        QWidget window;
        window.resize(200, 100);
        QWidget *widget = nullptr;
        std::unique_ptr<QSignalSpy> spy;
        if (control == "image") {
            auto *image = new EkImageButton(&window);
            image->setPictures(LoginDir + "closeNormal.png", LoginDir + "closePressed.png", LoginDir + "closeHover.png");
            spy.reset(new QSignalSpy(image, &EkImageButton::sigClicked));
            widget = image;
        } else if (control == "link") {
            auto *link = new HyperLinkLabel(&window);
            link->setHyperLinkText("注册组织");
            spy.reset(new QSignalSpy(link, &HyperLinkLabel::clicked));
            widget = link;
        } else {
            auto *push = control == "pushIcon" ? new PushButton(clearIcon(), "tip", &window) : new PushButton("发送", &window);
            if (control == "pushNamed")
                push->setBtnPicName(":/widget/components/images/sendmsg");
            spy.reset(new QSignalSpy(push, &QAbstractButton::clicked));
            widget = push;
        }
        // Guarantees at least 30 by 30 pixels, so the press at (5, 5) lands inside whatever size
        // the control asks for.
        widget->resize(widget->sizeHint().expandedTo(QSize(30, 30)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(widget, Qt::MouseButton(button), Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(spy->size(), onPress);
        // Twenty pixels beyond the right edge. The event still goes to the same widget, as it
        // would for a real drag that began there.
        const QPoint release = releaseInside ? QPoint(5, 5) : QPoint(widget->width() + 20, 5);
        QTest::mouseRelease(widget, Qt::MouseButton(button), Qt::NoModifier, release);
        QCOMPARE(spy->size(), afterRelease);
        // After a left release inside, the pointer is still over the button, so the hover picture
        // is expected. A right click or a release outside must end with the normal picture, not a
        // stuck pressed one.
        if (control == "image")
            QCOMPARE(shown(*static_cast<QLabel *>(widget)),
                imageOf(LoginDir + (releaseInside && button == Qt::LeftButton ? "closeHover.png" : "closeNormal.png")));
    }

    void imageButtonWhileDisabled()
    {
        EkImageButton button;
        button.setPictures(LoginDir + "closeNormal.png", LoginDir + "closePressed.png", LoginDir + "closeHover.png");
        QSignalSpy clicked(&button, &EkImageButton::sigClicked);
        button.setDisabled(true);
        // With no disabled picture set, a disabled button shows nothing at all; entering and
        // clicking it must neither bring a picture back nor emit the signal.
        QVERIFY(shown(button).isNull());
        sendEvent(&button, QEvent::Enter);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(shown(button).isNull());
        QCOMPARE(clicked.size(), 0);
        button.setDisablePicture(LoginDir + "closePressed.png");
        // Repeated although the button is already disabled: the new picture is expected to be on
        // show after this call.
        button.setDisabled(true);
        QCOMPARE(shown(button), imageOf(LoginDir + "closePressed.png"));
        button.setDisabled(false);
        QCOMPARE(shown(button), imageOf(LoginDir + "closeNormal.png"));
    }

    // At rest the label is plain text, so markup in the caption shows literally. On hover the
    // caption is wrapped in u tags, which needs rich text, so its own angle brackets must be
    // escaped or the b tags would vanish into formatting. Leaving restores the original string,
    // not the escaped one.
    void linkUnderlinesEscapedText()
    {
        HyperLinkLabel link;
        link.setHyperLinkText("<b>网络设置</b>");
        QCOMPARE(link.textFormat(), Qt::PlainText);
        sendEvent(&link, QEvent::Enter);
        QCOMPARE(link.text(), QString("<u>&lt;b&gt;网络设置&lt;/b&gt;</u>"));
        sendEvent(&link, QEvent::Leave);
        QCOMPARE(link.text(), QString("<b>网络设置</b>"));
        // Disabling the link takes away the three signs of a link: the pointing cursor, the
        // underline on hover and the clicked signal.
        link.setHyperLinkEnabled(false);
        QCOMPARE(link.cursor().shape(), Qt::ArrowCursor);
        sendEvent(&link, QEvent::Enter);
        QCOMPARE(link.text(), QString("<b>网络设置</b>"));
        QSignalSpy clicked(&link, &HyperLinkLabel::clicked);
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(clicked.size(), 0);
        // A fresh palette with the colour on both text roles (a label outside a list's rows draws
        // with WindowText); the former palette is not kept.
        QPalette coloured = link.palette();
        coloured.setColor(QPalette::WindowText, Qt::red);
        // Red on the Window role is only a marker. If it is gone after setTextColor, the palette
        // was built afresh and not edited.
        coloured.setColor(QPalette::Window, Qt::red);
        link.setPalette(coloured);
        link.setTextColor(Qt::green);
        // The disabled group is checked as well, so the colour must hold for a link that is
        // switched off.
        QCOMPARE(link.palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::green));
        QCOMPARE(link.palette().color(QPalette::WindowText), QColor(Qt::green));
        QCOMPARE(link.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    }

    // The backdrop of an icon button by state; a checked named-picture button keeps its face.
    void pushButtonBackdrops()
    {
        QWidget window;
        // The transparent icon lets the backdrop through, so one pixel at the centre tells which
        // state is drawn.
        auto *icon = new PushButton(clearIcon(), "tip", &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRgb resting = centre(icon);
        const QRgb hover = imageOf(":/widget/components/images/pushbtn-hover.png").pixel(15, 15);
        const QRgb press = imageOf(":/widget/components/images/pushbtn-press.png").pixel(15, 15);
        // Without this check, a resting face that happened to match a backdrop would let the later
        // comparisons pass without proving a change.
        QVERIFY(resting != hover && resting != press);
        sendEvent(icon, QEvent::Enter);
        QCOMPARE(centre(icon), hover);
        // The right button also shows the pressed backdrop, although the clicks table expects no
        // clicked signal from it.
        QTest::mousePress(icon, Qt::RightButton);
        QCOMPARE(centre(icon), press);
        QTest::mouseRelease(icon, Qt::RightButton);
        QCOMPARE(centre(icon), hover);
        sendEvent(icon, QEvent::Leave);
        QCOMPARE(centre(icon), resting);
        icon->setCheckable(true);
        // A click must not toggle the button even when it is checkable; the checked state changes
        // only through setChecked, called next.
        QTest::mouseClick(icon, Qt::LeftButton);
        QVERIFY(!icon->isChecked());
        icon->setChecked(true);
        // Leave would normally bring back the resting face, but a checked button must keep the
        // pressed backdrop.
        sendEvent(icon, QEvent::Leave);
        QCOMPARE(centre(icon), press);

        PushButton named("发送");
        named.setBtnPicName(":/widget/components/images/sendmsg");
        // The button takes its size from the named pictures, so a missing set collapses it to 0 by
        // 0, as checked below.
        QCOMPARE(named.size(), QSize(69, 30));
        PushButton missing("发送");
        missing.setBtnPicName(":/widget/components/images/nothing");
        QCOMPARE(missing.size(), QSize(0, 0));
    }

    // Closing by the title bar or by Escape must give NoButton, not Cancel, so callers can tell a
    // dismissed box from an explicit refusal.
    void messageBoxAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::newRow("Return takes the default") << "return" << int(QMessageBox::Ok);
        QTest::newRow("Cancel") << "cancel" << int(QMessageBox::Cancel);
        QTest::newRow("title bar close") << "close" << int(QMessageBox::NoButton);
        QTest::newRow("Escape") << "escape" << int(QMessageBox::NoButton);
    }

    void messageBoxAnswers()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        MyMessageBox *seen = nullptr;
        // Queued before question() is called, because that call blocks until the box is answered.
        // The timer fires in the box's own event loop, finds the box as the active modal widget
        // and answers it. Capturing by reference is sound because the locals outlive the blocking
        // call.
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<MyMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(seen);
            QVERIFY(QTest::qWaitForWindowActive(seen));
            QCOMPARE(seen->size(), QSize(300, 150));
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // The box is centred on the primary screen: on a 1280 by 800 screen it sits at (490,
            // 325).
            QCOMPARE(seen->pos(), QPoint((screen.width() - 300) / 2, (screen.height() - 150) / 2));
            auto *titleBar = seen->findChild<TitleBar *>();
            QVERIFY(titleBar->BtnCloseVisible() && !titleBar->BtnMinVisible() && !titleBar->BtnMaxVisible()
                && !titleBar->BtnSettingVisible() && !titleBar->BtnChangeModelVisible());
            // Taken before the action, since each action closes the box.
            QVERIFY(seen->grab().save(EkTest::screenshotPath("messagebox-" + action + ".png")));
            if (action == "return")
                QTest::keyClick(seen, Qt::Key_Return);
            else if (action == "escape")
                QTest::keyClick(seen, Qt::Key_Escape);
            else if (action == "cancel")
                QVERIFY(EkTest::clickWidget(seen->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)));
            else
                QVERIFY(EkTest::clickWidget(titleBar->findChild<QToolButton *>("titleCloseButton")));
        });
        const int result = MyMessageBox::question(nullptr, "提示", "确定要删除与<b>王芳</b>的会话吗？",
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        // A failed check inside the timer function only leaves that function, so the pointer is
        // tested again here to show that the box was found. It is only compared with null, not
        // followed.
        QVERIFY(seen);
        QCOMPARE(result, answer);
    }

    // A dialog button reads as its caption: light face, dark text, no theme icon in its place.
    static bool readsAsItsCaption(QAbstractButton *button)
    {
        if (!button->icon().isNull())
            return false;
        // The caption needs its own text width plus 10 pixels, otherwise it would be cut off or
        // cramped.
        if (button->width() < button->fontMetrics().horizontalAdvance(button->text()) + 10)
            return false;
        const QImage face = button->grab().toImage();
        int dark = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x)
                dark += qGray(face.pixel(x, y)) < 110 ? 1 : 0;
        }
        // Passes when fewer than 20 percent of the pixels are dark, in whole numbers to avoid
        // division. A button of 80 by 30 has 2400 pixels, so 479 dark ones pass and 480 fail.
        return dark * 100 < face.width() * face.height() * 20;
    }

    // The file dialogs of sending a file or choosing a folder (Qt's own where the desktop offers
    // none) read like the program's message boxes.
    void fileDialogButtonsLook()
    {
        QFileDialog dialog(nullptr, "选择文件");
        // Set before the dialog is shown. A native dialog would not offer its buttons as child
        // widgets, and the lookup below depends on finding them.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Uses show() and not exec(), so the test keeps control and can inspect the open dialog.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QList<QAbstractButton *> buttons = dialog.findChild<QDialogButtonBox *>()->buttons();
        QCOMPARE(buttons.size(), 2);
        for (QAbstractButton *button : buttons)
            QVERIFY2(readsAsItsCaption(button), qPrintable(button->text()));
        QVERIFY(dialog.grab().save(EkTest::screenshotPath("filedialog-looks.png")));
    }

    void messageBoxLooks()
    {
        MyMessageBox box(nullptr, "提示", "<img src=x>你好", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        auto *text = box.findChild<QLabel *>("messageBoxText");
        // Message texts can contain markup characters; as plain text the img tag is displayed as
        // typed and not interpreted.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->text(), QString("<img src=x>你好"));
        const QList<QAbstractButton *> buttons = box.findChild<QDialogButtonBox *>()->buttons();
        QStringList captions;
        for (QAbstractButton *button : buttons) {
            QCOMPARE(button->objectName(), QString("msgBoxBtn"));
            captions << button->text();
        }
        // Sorted so that the check does not depend on the order in which the button box returns
        // its buttons.
        captions.sort();
        QCOMPARE(captions, QStringList({ "取消", "确定" }));
        // Each button reads as its caption: light face, dark text, no theme icon in its place.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (QAbstractButton *button : buttons)
            QVERIFY2(readsAsItsCaption(button), qPrintable(button->text()));
        QVERIFY(box.grab().save(EkTest::screenshotPath("messagebox-looks.png")));
        // Asking about a null button must give NoButton, and a button that is not part of the box
        // must not become its default.
        QCOMPARE(box.standardButton(nullptr), QMessageBox::NoButton);
        QPushButton foreign;
        box.setDefaultButton(&foreign);
        QVERIFY(!foreign.isDefault());
    }

    // The call and remote-control toast (210 × 120) sits above the tray icon, its left edge at the
    // icon's, and always wholly inside the available area, wherever the tray is.
    void toastStaysOnScreen_data()
    {
        QTest::addColumn<QRect>("trayIcon");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("place");
        // Unless clamped, the toast's top is the icon's top minus 121, its height plus one pixel:
        // 776 gives 655. In the first row the available area ends at 770, so the top is held at
        // 770 - 120 = 650. On the right, 1254 is pulled back to 1280 - 210 = 1070.
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("tray in the middle of a bottom panel") << QRect(600, 776, 22, 22) << QRect(0, 0, 1280, 770)
                                                               << QPoint(600, 650);
        QTest::newRow("tray bottom right") << QRect(1254, 776, 22, 22) << screen << QPoint(1070, 655);
        QTest::newRow("tray bottom left") << QRect(2, 776, 22, 22) << screen << QPoint(2, 655);
        QTest::newRow("tray top right") << QRect(1254, 2, 22, 22) << screen << QPoint(1070, 0);
        QTest::newRow("tray top left") << QRect(2, 2, 22, 22) << screen << QPoint(2, 0);
        // An empty rectangle means the icon's place is unknown; the toast then goes to the bottom
        // right corner, at 1280 - 210 and 800 - 120.
        QTest::newRow("no tray icon") << QRect() << screen << QPoint(1070, 680);
        // The toast cannot fit: 200 - 210 and 110 - 120 are both negative. The top left corner
        // wins, so the overflow goes to the right and the bottom.
        QTest::newRow("screen smaller than the toast") << QRect(180, 90, 22, 22) << QRect(0, 0, 200, 110)
                                                       << QPoint(0, 0);
    }
    void toastStaysOnScreen()
    {
        QFETCH(QRect, trayIcon);
        QFETCH(QRect, available);
        QFETCH(QPoint, place);
        const QPoint at = ChatComingPrayWidget::placeBeside(trayIcon, available);
        QCOMPARE(at, place);
        // Full containment is only possible where the toast fits, so the row with the 200 by 110
        // area skips this check.
        if (available.width() >= 210 && available.height() >= 120)
            QVERIFY(available.contains(QRect(at, QSize(210, 120))));
    }

    void titleBarButtonPictures()
    {
        QWidget window;
        auto *bar = new TitleBar(&window);
        QSignalSpy closing(bar, &TitleBar::signal_close);
        QSignalSpy minimising(bar, &TitleBar::signal_min);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString pattern = ":/qml/ekvo/components/images/framelesswindow/closebtn-%1.png";
        auto *close = bar->findChild<QToolButton *>("titleCloseButton");
        // Both lambdas render through QIcon at the same size and format, so the images differ only
        // if the pictures do.
        auto iconImage = [&] { return close->icon().pixmap(30, 30).toImage().convertToFormat(QImage::Format_ARGB32); };
        auto expected = [&](const char *state) {
            return QIcon(pattern.arg(state)).pixmap(30, 30).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        sendEvent(close, QEvent::Enter);
        QCOMPARE(iconImage(), expected("hovered"));
        QTest::mouseClick(close, Qt::LeftButton);
        // No enter or leave event is sent after the click, so the pressed picture is still up; the
        // Leave below is what returns it to normal.
        QCOMPARE(iconImage(), expected("pressed"));
        QCOMPARE(closing.size(), 1);
        sendEvent(close, QEvent::Leave);
        QCOMPARE(iconImage(), expected("normal"));
        QVERIFY(EkTest::clickWidget(bar->findChild<QToolButton *>("titleMinButton")));
        QCOMPARE(minimising.size(), 1);
    }
};

// The moc file included after this line is needed because the class with Q_OBJECT is declared in a
// source file and not in a header.
EK_TEST_WINDOW_MAIN(TestWidgetControls)
#include "tst_widgetcontrols.moc"
