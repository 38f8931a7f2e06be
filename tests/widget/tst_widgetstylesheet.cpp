/*
 * Checks two style sheets read from Qt resources, first as text and then on live widgets. The
 * resources are registered once before the tests, because both sheets are read from ":/" paths.
 * The data-driven test loads the pictures a sheet names and records Qt's warnings while widgets
 * take the sheet on. The other test sets one sheet for the whole application and reads pixels,
 * font and palette back from a shown window.
 */
#include "ektestgui.h"
#include "testscene.h"
#include "shellstartup.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QStringListModel>

namespace {

// A file that does not open and an empty one both give an empty string, which the parsing test
// refuses before it looks for pictures.
QString sheetText(const QString &path)
{
    QFile sheet(path);
    return sheet.open(QIODevice::ReadOnly) ? ShellStartup::styleSheetText(sheet.readAll()) : QString();
}

// A Qt message handler is a plain function with no object of its own, so what it collects lives at
// file level.
QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings << message;
}

} // namespace

// The widget style sheet: it parses, every picture it names loads, and its rules reach the
// widgets by class and by object name.
class TestWidgetStyleSheet : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void initTestCase() { ShellStartup::registerResources(); }

    void sheetsParseAndTheirPicturesLoad_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("widget sheet") << ":/qss/ekvowidget.qss";
        QTest::newRow("log-in check boxes") << ":/qss/LoginCheckBox.qss";
    }

    void sheetsParseAndTheirPicturesLoad()
    {
        QFETCH(QString, path);
        const QString sheet = sheetText(path);
        QVERIFY(!sheet.isEmpty());
        // Catches unquoted resource paths: url(:/a/b.png) gives ":/a/b.png".
        const QRegularExpression url("url\\((:[^)]+)\\)");
        int pictures = 0;
        for (auto match = url.globalMatch(sheet); match.hasNext(); ++pictures) {
            const QString picture = match.next().captured(1);
            QVERIFY2(!QPixmap(picture).isNull(), qPrintable(picture));
        }
        // Without this a sheet in which the pattern finds nothing would pass with no picture
        // loaded.
        QVERIFY(pictures > 0);
        warnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        QWidget probe;
        probe.setStyleSheet(sheet);
        probe.ensurePolished();
        QLabel child(&probe);
        child.ensurePolished();
        // Goes back before the check, since QVERIFY2 returns on failure and would leave the
        // collector installed.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // Rules by object name and class, as a person sees them.
    void rulesReachTheirWidgets()
    {
        qApp->setStyleSheet(sheetText(":/qss/ekvowidget.qss"));
        QWidget window;
        window.resize(400, 300);
        auto *white = new QWidget(&window);
        white->setObjectName("whiteWidget");
        white->setAttribute(Qt::WA_StyledBackground);
        white->setGeometry(0, 0, 50, 50);
        auto *mid = new QWidget(&window);
        mid->setObjectName("midWidget");
        mid->setAttribute(Qt::WA_StyledBackground);
        mid->setGeometry(50, 0, 50, 50);
        auto *title = new QLabel("Ekvo", &window);
        title->setObjectName("12-white-bold-label");
        auto *list = new QListView(&window);
        QStringListModel model({ "一", "二", "三" });
        list->setModel(&model);
        list->setAlternatingRowColors(true);
        list->setGeometry(0, 100, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.pixelColor(25, 25), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(75, 25), QColor("#f7f9fa"));
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pixelSize(), 12);
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));
        // Rows count from 0, so index 1 is the first alternate row. The point is taken near its
        // right end, away from the text, and mapped from viewport to window coordinates.
        const QRect second = list->visualRect(model.index(1, 0));
        const QPoint inSecond = list->viewport()->mapTo(&window, second.topRight() + QPoint(-5, second.height() / 2));
        QCOMPARE(shot.pixelColor(inSecond), QColor("#EEEEEE"));
        QVERIFY(window.grab().save(EkTest::screenshotPath("stylesheet-rules.png")));
        qApp->setStyleSheet(QString());
    }
};

EK_TEST_WINDOW_MAIN(TestWidgetStyleSheet)
#include "tst_widgetstylesheet.moc"
