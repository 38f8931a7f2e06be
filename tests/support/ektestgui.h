#pragma once

#include "ektest.h"
#include "qmlwarnings.h"
#include "virtualdisplay.h"
#include "windowscene.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <QTest>
#include <QTextDocument>
#include <cstdio>

namespace EkTest {

// What a person reads in a tooltip: Qt renders one that looks like mark-up as rich text.
inline QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A left click in the middle of a widget, as QTest::mouseClick gives; false, and nothing clicked,
// when there is no such widget (QTest would abort the whole test run).
inline bool clickWidget(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    if (!widget)
        return false;
    QTest::mouseClick(widget, button);
    return true;
}

// The darkest colour a widget draws over its lighter (or transparent) background: the colour of
// its text.
inline QColor inkOf(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    QColor ink = Qt::white;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() >= 64 && pixel.lightness() < ink.lightness())
                ink = pixel;
        }
    }
    return ink;
}

// Whether a widget's text is drawn in that colour (what its palette names and no style or role
// changes); the colour found, for the failure message.
inline bool drawnIn(QWidget *widget, const QColor &colour, QString *found)
{
    const QColor ink = inkOf(widget);
    *found = ink.name();
    return qAbs(ink.red() - colour.red()) <= 16 && qAbs(ink.green() - colour.green()) <= 16
        && qAbs(ink.blue() - colour.blue()) <= 16;
}

} // namespace EkTest

// Main of a test that needs a GUI application: offscreen, with the temporary HOME of ektest.h.
#define EK_TEST_MAIN(TestObject)                                                                                       \
    EK_TEST_ENTRY(TestObject)                                                                                          \
    {                                                                                                                  \
        EkTest::TestEnvironment environment;                                                                           \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return EkTest::execFailingOnQmlWarnings(&tc, argc, argv);                                                      \
    }

// The start of a window test's main: the temporary HOME of ektest.h and a real X server of its own
// (Xvfb); main returns 1 when the server does not start.
#define EK_TEST_START_DISPLAY()                                                                                        \
    EkTest::TestEnvironment environment;                                                                               \
    EkTest::VirtualDisplay display;                                                                                    \
    if (!display.start()) {                                                                                            \
        std::fprintf(stderr, "%s\n", qPrintable(display.errorText()));                                                 \
        return 1;                                                                                                      \
    }                                                                                                                  \
    EkTest::addScenePart(&display, EkTest::windowScenePart());

// Main of a window test: its own X server, then as EK_TEST_MAIN.
#define EK_TEST_WINDOW_MAIN(TestObject)                                                                                \
    EK_TEST_ENTRY(TestObject)                                                                                          \
    {                                                                                                                  \
        EK_TEST_START_DISPLAY()                                                                                        \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return EkTest::execFailingOnQmlWarnings(&tc, argc, argv);                                                      \
    }
