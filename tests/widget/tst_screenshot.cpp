#include "colorbutton.h"
#include "testscene.h"
#include "datamanager.h"
#include "ektestgui.h"
#include "filedialogsteps.h"
#include "rectimagebutton.h"
#include "screenimageprovider.h"
#include "screenshotcontroller.h"
#include "screenshotmenu.h"
#include "screenshotsubmenu.h"
#include "screenshotwidget.h"
#include "selectcolorlabel.h"
#include "shellstartup.h"
#include "windowmanagersession.h"
#include "virtualdisplay.h"

#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

const QColor Red(QStringLiteral("#fb3838"));

bool isRed(QRgb pixel)
{
    const QColor c(pixel);
    return c.red() > 200 && c.green() < 120 && c.blue() < 120;
}

int redPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.rect().contains(x, y) && isRed(image.pixel(x, y));
    return count;
}

} // namespace

// The screen-capture tool driven with the mouse and keys as a user does, its bars, and the
// controller behind the QML capture view.
class TestScreenShot : public EkTest::CleanStart
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ScreenShotWidget *m_shot = nullptr;
    // The screen as the last capture froze it.
    QPixmap m_grab;

    ScreenShotMenu *menu() { return m_shot->findChild<ScreenShotMenu *>(); }
    ScreenShotSubMenu *subMenu() { return m_shot->findChild<ScreenShotSubMenu *>(); }
    RectImageButton *button(const char *name) { return m_shot->findChild<RectImageButton *>(name); }

    void start()
    {
        m_grab = m_shot->getFullScreenPixmap();
        QCOMPARE(m_grab.size() / m_grab.devicePixelRatio(), QGuiApplication::primaryScreen()->geometry().size());
        m_shot->show();
        m_shot->loadBackGroundPixmap(m_grab);
        QVERIFY(QTest::qWaitForWindowExposed(m_shot));
        QCOMPARE(m_shot->state(), ScreenShotWidget::Idle);
    }

    // A move with the left button held, handed to the tool as it comes: QTest's move warps the
    // X pointer, whose motion events arrive later, mixed into the next steps on a busy machine.
    void dragTo(const QPoint &at)
    {
        QMouseEvent move(QEvent::MouseMove, at, m_shot->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_shot, &move);
    }

    // A left-button drag; painted at once unless told otherwise.
    void drag(const QPoint &from, const QPoint &to, bool paint = true)
    {
        QTest::mousePress(m_shot, Qt::LeftButton, Qt::NoModifier, from);
        dragTo((from + to) / 2);
        dragTo(to);
        QTest::mouseRelease(m_shot, Qt::LeftButton, Qt::NoModifier, to);
        // The tool paints the selection, as the window draws it: a repaint() of the window just
        // shown does nothing until the X server has configured it.
        if (paint)
            (void)m_shot->grab();
    }

    void screenshot(const QString &name)
    {
        const QString path = EkTest::screenshotPath(name);
        for (QWidget *widget : { static_cast<QWidget *>(m_shot), static_cast<QWidget *>(menu()), static_cast<QWidget *>(subMenu()) })
            widget->repaint();
        QCoreApplication::processEvents();
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        ShellStartup::registerResources();
        // With the program's own style sheet, as a person sees the tool.
        QFile styleSheet(":/qss/ekvowidget.qss");
        QVERIFY(styleSheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(ShellStartup::styleSheetText(styleSheet.readAll()));
        m_shot = new ScreenShotWidget;
    }

    void cleanupTestCase() { delete m_shot; }

    void selectMoveResizeDrawAndFinish()
    {
        start();
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        drag(QPoint(400, 300), QPoint(100, 100));
        QCOMPARE(m_shot->state(), ScreenShotWidget::Selected);
        QCOMPARE(m_shot->selectionRect(), QRect(100, 100, 300, 200));
        QTRY_VERIFY(menu()->isVisible());
        // The tool bar below the selection, right-aligned with it.
        QCOMPARE(menu()->geometry().top(), 299 + 2);
        QCOMPARE(menu()->geometry().right(), 100 + 299 - 1);
        screenshot("screenshot-selected.png");

        // Moves are clamped at the screen's edges and keep the size.
        drag(QPoint(200, 200), QPoint(-400, -400));
        QCOMPARE(m_shot->state(), ScreenShotWidget::Moved);
        QCOMPARE(m_shot->selectionRect(), QRect(0, 0, 300, 200));
        drag(QPoint(100, 100), QPoint(screen.width() + 500, screen.height() + 500));
        QCOMPARE(m_shot->selectionRect(), QRect(screen.width() - 300, screen.height() - 200, 300, 200));
        const QPoint centre = m_shot->selectionRect().center();
        drag(centre, centre - QPoint(screen.width() - 300 - 100, screen.height() - 200 - 100));
        QCOMPARE(m_shot->selectionRect(), QRect(100, 100, 300, 200));

        // The top handle dragged below the bottom edge turns the selection over.
        drag(QPoint((100 + 399) / 2, 100), QPoint(250, 350));
        QCOMPARE(m_shot->state(), ScreenShotWidget::Resized);
        QCOMPARE(m_shot->selectionRect(), QRect(100, 300, 300, 50));
        drag(QPoint((100 + 399) / 2, 349), QPoint(250, 400));
        QCOMPARE(m_shot->selectionRect(), QRect(100, 300, 300, 100));

        // A rectangle in the starting colour, where the mouse drew it.
        QTest::mousePress(button("shotRectButton"), Qt::LeftButton);
        QVERIFY(button("shotRectButton")->isChecked());
        QTRY_VERIFY(subMenu()->isVisible());
        drag(QPoint(120, 320), QPoint(200, 380));
        QCOMPARE(m_shot->state(), ScreenShotWidget::Drawn);
        const QImage drawn = m_shot->selectionPixmap().toImage();
        QVERIFY(isRed(drawn.pixel(20, 50)));
        QVERIFY(isRed(drawn.pixel(100, 40)));
        QVERIFY(!isRed(drawn.pixel(60, 50)));

        // Text: a press opens the box, typing fills it, the next press draws it.
        QTest::mousePress(button("shotTextButton"), Qt::LeftButton);
        QVERIFY(button("shotTextButton")->isChecked() && !button("shotRectButton")->isChecked());
        QTest::mousePress(subMenu()->findChild<RectImageButton *>("shotMiddleButton"), Qt::LeftButton);
        QTest::mousePress(m_shot, Qt::LeftButton, Qt::NoModifier, QPoint(220, 310));
        QTest::mouseRelease(m_shot, Qt::LeftButton, Qt::NoModifier, QPoint(220, 310));
        m_shot->repaint();
        auto *text = m_shot->findChild<QTextEdit *>("shotTextEdit");
        QTRY_VERIFY(text->isVisible());
        for (const QString &character : { QString("截"), QString("图"), QString("W") })
            QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, character, Qt::NoModifier);
        QCOMPARE(text->toPlainText(), QString("截图W"));
        QVERIFY(text->width() > 30);
        screenshot("screenshot-text.png");
        QTest::mousePress(m_shot, Qt::LeftButton, Qt::NoModifier, QPoint(150, 330));
        QTest::mouseRelease(m_shot, Qt::LeftButton, Qt::NoModifier, QPoint(150, 330));
        m_shot->repaint();
        QVERIFY(!text->isVisible());
        const QImage withText = m_shot->selectionPixmap().toImage();
        QVERIFY(redPixels(withText, QRect(120, 10, 80, 40)) > 20);
        screenshot("screenshot-drawn.png");

        QSignalSpy finished(m_shot, &ScreenShotWidget::finishScreenShot);
        QTest::mousePress(button("shotOkButton"), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        const QString file = finished.first().first().toUrl().toLocalFile();
        QVERIFY(QFileInfo(file).fileName().startsWith("EK"));
        QVERIFY(file.startsWith(DataManager::getInstance()->getTempDir()));
        const QImage sent(file);
        QCOMPARE(sent.size(), QSize(300, 100));
        QVERIFY(isRed(sent.pixel(20, 50)));
        QVERIFY(redPixels(sent, QRect(120, 10, 80, 40)) > 20);
        QVERIFY(!m_shot->isVisible());
        QCOMPARE(m_shot->state(), ScreenShotWidget::Idle);
        QVERIFY(!button("shotTextButton")->isChecked());
    }

    // Finish, save and quit sit on the bar itself, where a person can click them, not in an
    // overflow menu.
    void finishSaveAndQuitAreOnTheBar()
    {
        start();
        drag(QPoint(400, 300), QPoint(100, 100));
        QTRY_VERIFY(menu()->isVisible());
        for (const char *name : { "shotOkButton", "shotSaveButton", "shotCancelButton", "shotLineButton" }) {
            RectImageButton *shown = button(name);
            QVERIFY2(shown->isVisible(), name);
            QVERIFY2(menu()->rect().contains(QRect(shown->mapTo(menu(), QPoint()), shown->size())), name);
        }
        auto *overflow = menu()->findChild<QToolButton *>("qt_toolbar_ext_button");
        QVERIFY(!overflow || !overflow->isVisible());
        screenshot("screenshot-bar.png");
        QTest::keyClick(m_shot, Qt::Key_Escape);
    }

    // Besides "完成", a double click inside the selection and Return or Enter finish the capture.
    void doubleClickAndReturnFinish_data()
    {
        QTest::addColumn<int>("key"); // 0: a double click
        QTest::newRow("double click") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void doubleClickAndReturnFinish()
    {
        QFETCH(int, key);
        start();
        QSignalSpy finished(m_shot, &ScreenShotWidget::finishScreenShot);
        drag(QPoint(10, 10), QPoint(110, 60));
        if (key == 0) {
            QTest::mouseClick(m_shot, Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
            QTest::mouseDClick(m_shot, Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
        } else {
            QTest::keyClick(m_shot, Qt::Key(key));
        }
        QCOMPARE(finished.size(), 1);
        QVERIFY(!m_shot->isVisible());
        const QImage sent(finished.first().first().toUrl().toLocalFile());
        QVERIFY(sent.width() >= 99 && sent.width() <= 100 && sent.height() >= 49 && sent.height() <= 50);
    }

    // What the user released is sent, even when the finish comes before the tool painted it: a
    // new selection, one moved and one resized (from 100,100 300 × 200, painted).
    void finishBeforeThePaintSendsWhatWasReleased_data()
    {
        QTest::addColumn<bool>("selectedFirst");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("released");
        QTest::newRow("selected") << false << QPoint(40, 40) << QPoint(240, 140) << QRect(40, 40, 200, 100);
        QTest::newRow("moved") << true << QPoint(150, 150) << QPoint(250, 200) << QRect(200, 150, 300, 200);
        QTest::newRow("resized") << true << QPoint(399, 299) << QPoint(500, 350) << QRect(100, 100, 400, 250);
    }
    void finishBeforeThePaintSendsWhatWasReleased()
    {
        QFETCH(bool, selectedFirst);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, released);
        start();
        if (selectedFirst)
            drag(QPoint(100, 100), QPoint(400, 300));
        drag(from, to, false);
        QSignalSpy finished(m_shot, &ScreenShotWidget::finishScreenShot);
        QTest::mousePress(button("shotOkButton"), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(m_shot->selectionRect(), released);
        const QImage sent(finished.first().first().toUrl().toLocalFile());
        QCOMPARE(sent.size(), released.size() * m_grab.devicePixelRatio());
        QCOMPARE(sent.convertToFormat(QImage::Format_RGB32),
            ScreenShotController::copyInDevicePixels(m_grab, released).toImage().convertToFormat(QImage::Format_RGB32));
    }

    // A drag along one line selects no area: finishing sends nothing, in place of the whole screen.
    void selectionWithoutAreaSendsNothing()
    {
        start();
        drag(QPoint(10, 40), QPoint(210, 40));
        QCOMPARE(m_shot->state(), ScreenShotWidget::Selected);
        QVERIFY(m_shot->selectionPixmap().isNull());
        QSignalSpy finished(m_shot, &ScreenShotWidget::finishScreenShot);
        QTest::mousePress(button("shotOkButton"), Qt::LeftButton);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!m_shot->isVisible());
    }

    void clickWithoutDragSelectsNothing()
    {
        start();
        QTest::mouseClick(m_shot, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(m_shot->state(), ScreenShotWidget::Idle);
        QTest::keyClick(m_shot, Qt::Key_Escape);
    }

    void escapeSendsNothing()
    {
        start();
        QSignalSpy finished(m_shot, &ScreenShotWidget::finishScreenShot);
        drag(QPoint(10, 10), QPoint(110, 60));
        QTest::keyClick(m_shot, Qt::Key_Escape);
        QVERIFY(!m_shot->isVisible());
        QCOMPARE(m_shot->state(), ScreenShotWidget::Idle);
        QCOMPARE(finished.size(), 0);
        // Pen size carries over; the small size stays the last chosen (middle).
        QVERIFY(subMenu()->findChild<RectImageButton *>("shotMiddleButton")->isChecked());
    }

    // On a desktop with a window manager: after a click on one of the bars (a tool, a colour),
    // Escape still quits the capture, which sends nothing. The click and the key are a person's,
    // given to the X server; the window manager and the toolkit activate a window clicked that
    // takes the keyboard.
    void escapeQuitsAfterAClickOnTheBars_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("矩形") << "shotRectButton";
        QTest::newRow("a colour") << "colorCell5";
    }

    void escapeQuitsAfterAClickOnTheBars()
    {
        QFETCH(QString, clicked);
        EkTest::WindowManagerSession windowManager;
        QVERIFY(windowManager.start(20000));
        const auto closed = qScopeGuard([this] {
            if (m_shot->isVisible())
                QTest::keyClick(m_shot, Qt::Key_Escape);
        });
        start();
        QVERIFY(QTest::qWaitForWindowActive(m_shot));
        QSignalSpy finished(m_shot, &ScreenShotWidget::finishScreenShot);
        drag(QPoint(360, 260), QPoint(60, 60));
        QTRY_VERIFY(menu()->isVisible() && QTest::qWaitForWindowExposed(menu()));
        if (clicked != "shotRectButton") {
            // The colours show once a tool is chosen.
            QTest::mousePress(button("shotRectButton"), Qt::LeftButton);
            QTRY_VERIFY(subMenu()->isVisible() && QTest::qWaitForWindowExposed(subMenu()));
        }
        QWidget *target = m_shot->findChild<QWidget *>(clicked);
        QVERIFY(target && target->isVisible());
        auto *swatch = subMenu()->findChild<SelectColorLabel *>("currentColour");
        const QColor colourBefore = swatch->color();
        // As a person sees it: the bar laid over the capture by the window manager.
        QTRY_VERIFY(EkTest::WindowManagerSession::above(target->window()->windowHandle(), m_shot->windowHandle()));
        // Where the X server shows it: the toolkit hears late where the window manager put it.
        const QPoint bar = EkTest::screenPositionOf(target->window()->winId());
        QVERIFY(!bar.isNull());
        QVERIFY(EkTest::clickOnScreen(bar + target->mapTo(target->window(), target->rect().center())));
        if (clicked == "shotRectButton")
            QTRY_VERIFY(button("shotRectButton")->isChecked());
        else
            QTRY_VERIFY(swatch->color() != colourBefore);
        screenshot("screenshot-bar-clicked-" + clicked + ".png");
        QVERIFY(EkTest::pressKey(0xff1b)); // Escape
        QTRY_VERIFY(!m_shot->isVisible());
        QCOMPARE(finished.size(), 0);
        QVERIFY(!button("shotRectButton")->isChecked());
        // Back to the starting red for what follows.
        QTest::mouseClick(subMenu()->findChild<ColorButton *>("colorCell9"), Qt::LeftButton);
    }

    void saveWritesTheChosenFile()
    {
        start();
        drag(QPoint(10, 10), QPoint(90, 70));
        const QString target = m_dir.filePath("saved.png");
        QString proposed;
        const EkTest::FileDialogAnswer answer(
            target, [&proposed](QFileDialog *dialog) { proposed = dialog->selectedFiles().value(0); });
        QSignalSpy finished(m_shot, &ScreenShotWidget::finishScreenShot);
        QTest::mousePress(button("shotSaveButton"), Qt::LeftButton);
        QVERIFY(answer.answered());
        QVERIFY2(proposed.contains("EK截图"), qPrintable(proposed));
        QCOMPARE(QImage(target).size(), QSize(80, 60));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!m_shot->isVisible());
    }

    void toolBarKeepsOneToolChecked()
    {
        QSignalSpy line(menu(), &ScreenShotMenu::sig_btnLineClicked);
        QSignalSpy rect(menu(), &ScreenShotMenu::sig_btnRectClicked);
        QTest::mousePress(button("shotLineButton"), Qt::LeftButton);
        QTest::mousePress(button("shotRectButton"), Qt::LeftButton);
        QCOMPARE(line.size(), 1);
        QCOMPARE(rect.size(), 1);
        QCOMPARE(rect.first().first().toBool(), true);
        QVERIFY(!button("shotLineButton")->isChecked());
        QTest::mousePress(button("shotRectButton"), Qt::RightButton);
        QCOMPARE(rect.size(), 1);
        QTest::mousePress(button("shotRectButton"), Qt::LeftButton);
        QCOMPARE(rect.last().first().toBool(), false);
        QVERIFY(!button("shotRectButton")->isChecked());
    }

    // A new bar starts with the small size and the capture's red.
    void newSizeAndColourBarStartsSmallAndRed()
    {
        ScreenShotSubMenu bar;
        QCOMPARE(bar.findChild<SelectColorLabel *>("currentColour")->color(), Red);
        QVERIFY(bar.findChild<RectImageButton *>("shotSmallButton")->isChecked());
    }

    // The size-and-colour bar of a capture shows its sizes, its swatch and all fourteen colours on
    // the bar itself, where a person can click them, not in an overflow menu. Any button released
    // on a colour picks it, for the swatch and the drawing; a size clicked twice stays chosen.
    void colourPickerShowsEveryColour()
    {
        start();
        drag(QPoint(400, 300), QPoint(100, 100));
        QTest::mousePress(button("shotRectButton"), Qt::LeftButton);
        QTRY_VERIFY(subMenu()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(subMenu()));
        QList<QWidget *> parts;
        for (ColorButton *cell : subMenu()->findChildren<ColorButton *>())
            parts << cell;
        QCOMPARE(parts.size(), 14);
        parts << subMenu()->findChild<SelectColorLabel *>("currentColour");
        for (const char *name : { "shotSmallButton", "shotMiddleButton", "shotLargeButton" })
            parts << subMenu()->findChild<RectImageButton *>(name);
        for (QWidget *part : parts) {
            QVERIFY(part);
            QVERIFY2(part->isVisible(), qPrintable(part->objectName()));
            QVERIFY2(subMenu()->rect().contains(QRect(part->mapTo(subMenu(), QPoint()), part->size())),
                qPrintable(part->objectName()));
        }
        auto *overflow = subMenu()->findChild<QToolButton *>("qt_toolbar_ext_button");
        QVERIFY(!overflow || !overflow->isVisible());
        screenshot("screenshot-colours.png");

        auto *swatch = subMenu()->findChild<SelectColorLabel *>("currentColour");
        QSignalSpy chosen(subMenu(), &ScreenShotSubMenu::selectColor);
        auto *yellow = subMenu()->findChild<ColorButton *>("colorCell10");
        QTest::mouseClick(yellow, Qt::RightButton, Qt::NoModifier, yellow->rect().center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().value<QColor>(), QColor("#ffff00"));
        QCOMPARE(swatch->color(), QColor("#ffff00"));
        drag(QPoint(120, 120), QPoint(200, 180));
        const QColor drawn(m_shot->selectionPixmap().toImage().pixel(20, 30));
        QVERIFY2(drawn.red() > 200 && drawn.green() > 200 && drawn.blue() < 100, qPrintable(drawn.name()));

        QSignalSpy middle(subMenu(), &ScreenShotSubMenu::sig_midDotBtnClicked);
        auto *middleSize = subMenu()->findChild<RectImageButton *>("shotMiddleButton");
        QTest::mousePress(middleSize, Qt::LeftButton, Qt::NoModifier, middleSize->rect().center());
        QTest::mousePress(middleSize, Qt::LeftButton, Qt::NoModifier, middleSize->rect().center());
        QCOMPARE(middle.size(), 2);
        QVERIFY(middleSize->isChecked());
        QVERIFY(!subMenu()->findChild<RectImageButton *>("shotSmallButton")->isChecked());
        // Back to the starting red for what follows.
        QVERIFY(EkTest::clickWidget(subMenu()->findChild<ColorButton *>("colorCell9")));
        QCOMPARE(swatch->color(), Red);
        QTest::keyClick(m_shot, Qt::Key_Escape);
    }

    void controllerCutsTheHeldGrab()
    {
        ScreenShotController *controller = ScreenShotController::getInstance();
        QVERIFY(controller->saveScreenShot(0, 0, 10, 10).isEmpty());
        ScreenImageProvider provider;
        QSize size;
        const QPixmap first = provider.requestPixmap("20261214000000", &size, QSize());
        QVERIFY(!first.isNull());
        QPixmap *held = controller->getFullScreen();
        QVERIFY(held);
        QCOMPARE(held->size(), first.size());
        provider.requestPixmap("20261214000001", &size, QSize());
        QVERIFY(controller->getFullScreen());

        const QList<QUrl> one = controller->saveScreenShot(5, 6, 40, 30);
        const QList<QUrl> two = controller->saveScreenShot(5, 6, 40, 30);
        QCOMPARE(one.size(), 1);
        QCOMPARE(two.size(), 1);
        QVERIFY(one.first() != two.first());
        QCOMPARE(QImage(one.first().toLocalFile()).size(), QSize(40, 30));
        QVERIFY(QFileInfo::exists(two.first().toLocalFile()));
        QVERIFY(QFileInfo(one.first().toLocalFile()).fileName().contains(QRegularExpression("^\\d{14}(-\\d+)?\\.png$")));

        const QString target = m_dir.filePath("qml.png");
        QCOMPARE(controller->saveScreenShot(0, 0, 20, 20, QUrl::fromLocalFile(target)), { QUrl::fromLocalFile(target) });
        QCOMPARE(QImage(target).size(), QSize(20, 20));
        // A part without area is no picture, not the whole screen.
        QVERIFY(controller->saveScreenShot(5, 6, 0, 30).isEmpty());
        QVERIFY(controller->saveScreenShot(5, 6, 40, 0, QUrl::fromLocalFile(m_dir.filePath("flat.png"))).isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir.filePath("flat.png")));
        QVERIFY(controller->saveScreenShot(0, 0, 20, 20, QUrl::fromLocalFile(m_dir.filePath("no/such/dir.png"))).isEmpty());
    }
};

EK_TEST_WINDOW_MAIN(TestScreenShot)
#include "tst_screenshot.moc"
