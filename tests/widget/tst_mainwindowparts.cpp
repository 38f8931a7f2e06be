/*
 * Runs data-driven Qt tests against the widgets, delegates and models of the main window. A slot
 * ending in _data fills a table, and the slot of the same name then runs once per row with that
 * row's values. Some tests call static functions with plain numbers and compare the result; others
 * build a real widget, send it mouse presses or slot calls, and read its state or its signals. The
 * widget tests share process-wide singletons (database, own identity, function and message list
 * controllers), which initTestCase prepares first. Tests that need applications rewrite the
 * funclist table through addApplications before they build the page, so table, model and tiles
 * agree.
 */
#include "appmanageitemwidget.h"
#include "appmanagewidget.h"
#include "cdatabase.h"
#include "contactlistcontroller.h"
#include "contactlistdelegate.h"
#include "elidedlabel.h"
#include "datamanager.h"
#include "functioncontroller.h"
#include "homepagefunclistmodel.h"
#include "imagenumbutton.h"
#include "mainuserinfo.h"
#include "mainselecttab.h"
#include "maintabitem.h"
#include "mainwindow.h"
#include "messageitemdelegate.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "messagelistwidget.h"
#include "mytreeview.h"
#include "shellstartup.h"
#include "systemalertwidget.h"
#include "unreadbadge.h"
#include "unreadmsgitemdelegate.h"

#include "ektestgui.h"
#include "urlcatcher.h"

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QDesktopServices>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The arithmetic and rules of the main window's parts, offscreen: elision, badges, the tile grid,
// resize zones, paging, the application page's openings, the tab selector and the list marks.
class TestMainWindowParts : public QObject
{
    Q_OBJECT

private:
    // Replaces the whole funclist table with count applications and reloads the home-page model.
    // An entry of rows overrides the defaults of the application at the same index; rows may be
    // shorter than count or empty, because value(i) past the end gives an empty map and every
    // column then takes its default.
    static void addApplications(int count, const QList<QVariantMap> &rows = {})
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("delete from funclist"));
        for (int i = 0; i < count; ++i) {
            const QVariantMap row = rows.value(i);
            // The owner ids 1001 and 10001 are the ones initTestCase sets as the current
            // organisation and user; change them together. The eight placeholders are bound by
            // position, so a new column needs its bind call at the matching place below.
            query.prepare("insert into funclist (orgid, loginekid, caption, funcid, functype, itype, mode, url, "
                          "editurl, jpgname, ishomepage, homepageorder) values ('1001', '10001', ?, ?, ?, ?, ?, ?, '', ?, 1, ?)");
            query.addBindValue(row.value("caption", QStringLiteral("应用%1").arg(i + 1)));
            // The funcid counts from 1 while homepageorder counts from 0: the third application
            // has funcid 3, caption 应用3 and order 2.
            query.addBindValue(i + 1);
            query.addBindValue(row.value("functype", 0));
            query.addBindValue(row.value("itype", 1));
            query.addBindValue(row.value("mode", 1));
            query.addBindValue(row.value("url", "https://apps.ekvo.example/app"));
            query.addBindValue(QStringLiteral("icon%1").arg(i));
            query.addBindValue(i);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        // The rows were written with plain SQL behind the model's back, so it has to be told to
        // read them again. A page built afterwards sees the new set.
        static_cast<HomePageFuncListModel *>(FunctionController::getInstance()->homepageFuncListModel())->refresh();
    }

private slots:
    // Qt Test calls this once before the first test. The identity set here has to match the orgid
    // and loginekid that addApplications writes.
    void initTestCase()
    {
        ShellStartup::registerResources();
        CDatabase::getInstance();
        DataManager::getInstance()->setOrgId("1001");
        DataManager::getInstance()->getMyself()->ekid = 10001;
    }

    // Width is given in units of one Han character, so the rows hold whatever font the machine
    // has. Twenty letters are cut with room for 5 more and stay whole with 6, which pins the limit
    // between the two. A cut caption ends in three full stops, not in the single ellipsis
    // character: 17 letters and 3 dots are again 20 characters.
    void captionElision_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("extraChars"); // row width = 240 + extraChars x the width of 字
        QTest::addColumn<QString>("shown");
        QTest::newRow("20 letters, room for 5 more") << QString(20, 'a') << 5 << QString(17, 'a') + "...";
        QTest::newRow("14 letters stay") << QString(14, 'b') << 0 << QString(14, 'b');
        QTest::newRow("20 letters, room enough") << QString(20, 'c') << 6 << QString(20, 'c');
        QTest::newRow("8 Han in the same row") << "一二三四五六七八" << 5 << "一二三四五六七八";
        QTest::newRow("13 Han, room for 5 more") << "一二三四五六七八九十甲乙丙" << 5 << "一二三四五六七八九十...";
        QTest::newRow("7 Han stay") << "一二三四五六七" << 0 << "一二三四五六七";
    }

    void captionElision()
    {
        QFETCH(QString, caption);
        QFETCH(int, extraChars);
        QFETCH(QString, shown);
        QFont bold;
        // In Qt 5 the weight 75 is bold. The same metrics serve for the row width and for the
        // call, so both sides measure with one font.
        bold.setWeight(75);
        const QFontMetrics metrics(bold);
        MessageItemDelegate delegate;
        // If 字 is 13 pixels wide, 5 extra characters give 240 + 65 = 305 pixels.
        const int width = 240 + extraChars * metrics.horizontalAdvance(QStringLiteral("字"));
        QCOMPARE(delegate._getShowCaption(width, caption, metrics), shown);
    }

    // Names from peers and the server shown in a tooltip read as typed: a received file's name,
    // an application's caption and the organisation's short name.
    void toolTipsShowNamesAsTyped_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("name");
        // Qt tooltips guess whether a text is rich text, so a name with tags could be rendered
        // instead of shown. The third name has no tag but an entity, which must not turn into a <
        // sign. Three places times four names make twelve rows.
        const QStringList names { "<b>加粗</b>的名字", "<img src=\"http://127.0.0.1:1/x.png\">图", "a &lt; b & \"c\"",
            "<a href=\"http://127.0.0.1:1/\">链接</a>" };
        for (const char *place : { "file", "application", "organisation" }) {
            for (const QString &name : names)
                QTest::addRow("%s: %s", place, qPrintable(name)) << QString(place) << name;
        }
    }

    void toolTipsShowNamesAsTyped()
    {
        QFETCH(QString, place);
        QFETCH(QString, name);
        // Long enough to be cut, so that the full name goes to the tooltip.
        const QString longName = name + QString(60, QChar(0x5b57));
        QString tip;
        if (place == "file") {
            ElidedLabel label(longName);
            // More than 60 characters in 80 pixels leave little over one pixel for each, so the
            // label has to cut the text.
            label.resize(80, 20);
            // grab() renders the widget without showing it, so the label has gone through its
            // painting before the tooltip is read.
            label.grab();
            tip = label.toolTip();
        } else if (place == "application") {
            // The row goes into the table before the page is built, and its caption is then found
            // on the first tile.
            addApplications(1, { { { "caption", longName } } });
            AppManageWidget page;
            tip = page.tiles().first()->nameLabel()->toolTip();
        } else {
            MainUserInfo info;
            QVERIFY(info.initUI());
            info.setUserInfo({ "10001", "张伟", "1001", longName, "13800010001" });
            tip = info.orgLabel()->toolTip();
        }
        QVERIFY(!tip.isEmpty());
        // The raw tip is first turned into what a user would see, so it may hold escaped text as
        // long as the displayed result equals the name, character for character.
        QCOMPARE(EkTest::shownToolTip(tip), longName);
    }

    // Zero and negative counts give an empty text, 1 to 99 their digits, and from 100 on a single
    // ellipsis character, so the text is never longer than two characters in these rows.
    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << -1 << "";
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << QString(QChar(0x2026));
        QTest::newRow("12345") << 12345 << QString(QChar(0x2026));
    }

    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(UnreadBadge::text(count), text);
    }

    // The grid grows in steps of 6 tiles and has at least 18. The model adds one row for the more
    // tile, so 17 applications make 18 rows and fill 18 tiles, while 18 applications make 19 rows
    // and need 24.
    void tileGrid_data()
    {
        QTest::addColumn<int>("applications");
        QTest::addColumn<int>("tiles");
        QTest::newRow("0 (the more tile only)") << 0 << 18;
        QTest::newRow("17 (18 rows)") << 17 << 18;
        QTest::newRow("18 (19 rows)") << 18 << 24;
        QTest::newRow("23 (24 rows)") << 23 << 24;
        QTest::newRow("24 (25 rows)") << 24 << 30;
    }

    // The page over the real home-page model: every row a tile, then blank fillers.
    void tileGrid()
    {
        QFETCH(int, applications);
        QFETCH(int, tiles);
        addApplications(applications);
        auto *model = static_cast<HomePageFuncListModel *>(FunctionController::getInstance()->homepageFuncListModel());
        // The tester checks the filled model on construction and again on its change signals, and
        // reports a broken rule as a failure of this test.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), applications + 1);
        QCOMPARE(AppManageWidget::tileCount(model->rowCount()), tiles);
        AppManageWidget page;
        QCOMPARE(page.tiles().size(), tiles);
        // The bound is inclusive because the more tile, at index applications, counts as having an
        // application too. With 0 applications only tile 0 does, and the other 17 are blank.
        for (int i = 0; i < tiles; ++i)
            QCOMPARE(page.tiles().at(i)->hasApplication(), i <= applications);
        QCOMPARE(page.tiles().at(applications)->caption(), QString("更多应用"));
        // A blank tile opens nothing.
        if (applications + 1 == tiles)
            return;
        // Blanks come after the more tile, so the last tile is one whenever the grid isn't exactly
        // full. With 17 or 23 applications there is none, and the test has already returned.
        AppManageItemWidget *blank = page.tiles().last();
        QSignalSpy functions(blank, &AppManageItemWidget::signal_openFunction);
        QSignalSpy webs(blank, &AppManageItemWidget::signal_openWebKit);
        QTest::mousePress(blank, Qt::LeftButton);
        QCOMPARE(functions.size() + webs.size(), 0);
    }

    // The itype 3 row goes to a built-in function; with itype 1 the mode chooses between the web
    // window (1) and the browser (0). For the browser the url decides as well: http, https and a
    // bare host open, while file and javascript links open nothing.
    void tilePresses_data()
    {
        QTest::addColumn<int>("itype");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened"); // "function", "web", "browser" or "" (nothing)
        QTest::newRow("built-in (itype 3)") << 3 << 0 << "" << "function";
        QTest::newRow("web window (mode 1)") << 1 << 1 << "https://apps.ekvo.example/a" << "web";
        QTest::newRow("browser, https") << 1 << 0 << "https://apps.ekvo.example/a" << "browser";
        QTest::newRow("browser, bare host") << 1 << 0 << "apps.ekvo.example/b" << "browser";
        QTest::newRow("browser, local file refused") << 1 << 0 << "file:///etc/passwd" << "";
        QTest::newRow("browser, script refused") << 1 << 0 << "javascript:alert(1)" << "";
    }

    void tilePresses()
    {
        QFETCH(int, itype);
        QFETCH(int, mode);
        QFETCH(QString, url);
        QFETCH(QString, opened);
        addApplications(1, { { { "itype", itype }, { "mode", mode }, { "url", url }, { "functype", 4 } } });
        // The catcher takes the place of the desktop for these schemes, so no real browser starts.
        // The two refused schemes are registered as well: if such a link were opened, it would be
        // counted here and fail the test.
        UrlCatcher catcher;
        for (const char *scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        FunctionController *functions = FunctionController::getInstance();
        QSignalSpy builtIn(functions, &FunctionController::signal_openFunction);
        QSignalSpy web(functions, &FunctionController::signal_openWebKit);
        AppManageWidget page;
        // A right press does nothing; the left press opens at once.
        QTest::mousePress(page.tiles().first(), Qt::RightButton);
        QCOMPARE(builtIn.size() + web.size() + catcher.opened.size(), 0);
        QTest::mousePress(page.tiles().first(), Qt::LeftButton);
        QCOMPARE(builtIn.size(), opened == "function" ? 1 : 0);
        QCOMPARE(web.size(), opened == "web" ? 1 : 0);
        QCOMPARE(catcher.opened.size(), opened == "browser" ? 1 : 0);
        // The signal carries the functype, 4, not the funcid, which is 1 for the only application;
        // the two differ so that a mix-up shows.
        if (opened == "function")
            QCOMPARE(builtIn.first().at(0).toInt(), 4);
        // The test for http covers https too. For the bare host it proves that a scheme was put in
        // front, since the stored url has none.
        if (opened == "browser")
            QVERIFY(catcher.opened.first().scheme().startsWith("http"));
        // The more tile asks for the application manager.
        QTest::mousePress(page.tiles().at(1), Qt::LeftButton);
        // With one application the more tile is at index 1. The last signal is read, not the
        // first, because the built-in row has already sent one for its own tile.
        QCOMPARE(builtIn.last().at(0).toInt(), 111);
        // Url handlers belong to the whole process, so they are taken away again before later
        // tests run.
        for (const char *scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // In a window of 1000 x 700 the border is 10 pixels deep and its edge counts: x = 10 is Left
    // and x = 11 inside, x = 990 is Right and x = 989 inside, y = 690 is Bottom and y = 689
    // inside. Where two borders meet, the corner wins over either side. The point (1000, 690) lies
    // one past the last column and still counts as the corner.
    void zones_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("zone");
        QTest::newRow("top-left") << QPoint(3, 3) << int(MainWindow::TopLeft);
        QTest::newRow("top") << QPoint(500, 10) << int(MainWindow::Top);
        QTest::newRow("top-right") << QPoint(995, 2) << int(MainWindow::TopRight);
        QTest::newRow("left") << QPoint(10, 300) << int(MainWindow::Left);
        QTest::newRow("right") << QPoint(990, 300) << int(MainWindow::Right);
        QTest::newRow("bottom-left") << QPoint(0, 700) << int(MainWindow::BottomLeft);
        QTest::newRow("bottom") << QPoint(500, 695) << int(MainWindow::Bottom);
        QTest::newRow("bottom-right") << QPoint(1000, 690) << int(MainWindow::BottomRight);
        QTest::newRow("inside") << QPoint(11, 11) << int(MainWindow::None);
        QTest::newRow("inside far") << QPoint(989, 689) << int(MainWindow::None);
    }

    void zones()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, zone);
        QCOMPARE(int(MainWindow::zoneAt(QSize(1000, 700), pos)), zone);
    }

    void resizing_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("result");
        const QRect start(100, 100, 1000, 700);
        QTest::newRow("top up 50") << int(MainWindow::Top) << QPoint(0, -50) << QRect(100, 50, 1000, 750);
        QTest::newRow("top past the screen's top") << int(MainWindow::Top) << QPoint(0, -150)
                                                   << QRect(100, 0, 1000, 850);
        // A drag that would pass the minimum is dropped whole, not cut to the limit: 700 - 80 =
        // 620 is under 630, so position and height both stay. The same goes for the width below,
        // 1000 - 500 = 500 against 600.
        QTest::newRow("top below the minimum") << int(MainWindow::Top) << QPoint(0, 80) << start;
        QTest::newRow("bottom down 30") << int(MainWindow::Bottom) << QPoint(5, 30) << QRect(100, 100, 1000, 730);
        // Dragging the left side moves x and width together, so the right edge stays at 80 + 1020
        // = 1100. The 9 pixels of vertical movement don't count for a side zone, just as the 5
        // horizontal ones don't for the bottom.
        QTest::newRow("left out 20") << int(MainWindow::Left) << QPoint(-20, 9) << QRect(80, 100, 1020, 700);
        QTest::newRow("right in 100") << int(MainWindow::Right) << QPoint(-100, 0) << QRect(100, 100, 900, 700);
        QTest::newRow("right below the minimum") << int(MainWindow::Right) << QPoint(-500, 0) << start;
        QTest::newRow("top-left") << int(MainWindow::TopLeft) << QPoint(-10, -10) << QRect(90, 90, 1010, 710);
        QTest::newRow("bottom-right") << int(MainWindow::BottomRight) << QPoint(10, 10) << QRect(100, 100, 1010, 710);
        QTest::newRow("none") << int(MainWindow::None) << QPoint(10, 10) << start;
    }

    void resizing()
    {
        QFETCH(int, zone);
        QFETCH(QPoint, delta);
        QFETCH(QRect, result);
        // The minimum of 600 x 630 is what the two refused drags run into; the maximum is far
        // above every size in the rows and plays no part.
        QCOMPARE(MainWindow::resizedGeometry(QRect(100, 100, 1000, 700), MainWindow::DirectionRoles(zone), delta,
                     QSize(600, 630), QSize(16777215, 16777215)),
            result);
    }

    // Pages count from 1 to total. The left half goes back and the right half on, and at either
    // end the page stays as it is instead of wrapping round.
    void paging_data()
    {
        QTest::addColumn<bool>("leftHalf");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::newRow("back from the first") << true << 1 << 3 << 1;
        QTest::newRow("back") << true << 2 << 3 << 1;
        QTest::newRow("on") << false << 2 << 3 << 3;
        QTest::newRow("on from the last") << false << 3 << 3 << 3;
    }

    void paging()
    {
        QFETCH(bool, leftHalf);
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(int, page);
        QCOMPARE(MyTreeView::turnedPage(leftHalf, current, total), page);
    }

    // A post is shown in brackets whatever the kind of node; the kind matters only when the post
    // is empty. An unknown kind still gives the bare brackets, not an empty text.
    void searchTags_data()
    {
        QTest::addColumn<QString>("post");
        QTest::addColumn<QString>("nodeType");
        QTest::addColumn<QString>("tag");
        QTest::newRow("post") << "市场专员" << "emp" << "[市场专员]";
        QTest::newRow("colleague without post") << "" << "emp" << "[成员]";
        QTest::newRow("customer without post") << "" << "crm" << "[CRM]";
        QTest::newRow("unknown kind") << "" << "x" << "[]";
    }

    void searchTags()
    {
        QFETCH(QString, post);
        QFETCH(QString, nodeType);
        QFETCH(QString, tag);
        QCOMPARE(ContactListDelegate::tagText(post, nodeType), tag);
    }

    // A search result's mark-up (the controller's: escaped text, matched characters marked) is
    // drawn as a text document draws it, pixel for pixel, and measured as its plain text.
    void searchMarkupDrawsAsADocument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qlonglong>("weight");
        // The weight is a row of bits for the matched characters: bit 62, the highest below the
        // sign bit, stands for the first character, and each step to the right for the next. In
        // 张三明 the key zm matches characters 0 and 2, hence first | first >> 2.
        const qlonglong first = 1LL << 62;
        QTest::newRow("name, initials") << "张三明" << "zm" << (first | first >> 2);
        QTest::newRow("name, every character") << "王芳" << "wf" << (first | first >> 1);
        QTest::newRow("phone, a key twice") << "13800138000" << "138" << 0LL;
        QTest::newRow("post, unmarked") << "[高级工程师]" << "" << 0LL;
        QTest::newRow("latin and full width") << "Tom王Ａ组" << "tw" << (first | first >> 3);
        QTest::newRow("mark-up typed as a name") << "<b>李</b>&amp;\"'" << "李" << 0LL;
        // Positions count UTF-16 units, not visible characters. The picture takes two units, at 1
        // and 2, so 伟 is at 3.
        QTest::newRow("picture characters") << "张😀伟" << "zw" << (first | first >> 3);
        // Bit 0 belongs to the character at index 62, the 63rd. The last 7 of the 70 have no bit
        // left, and the text must still come out whole.
        QTest::newRow("past the 63rd character") << QString(70, 'a') << "a" << qlonglong(1);
        // Both blanks count as positions: Anna takes 0 to 3, the blanks 4 and 5, and M is at 6.
        // The double and the trailing blank also test that drawing and measuring treat white space
        // as a document does.
        QTest::newRow("blanks") << "Anna  Maria " << "am" << (first | first >> 6);
        QTest::newRow("right to left") << "שלום 王" << "王" << 0LL;
        QTest::newRow("a direction mark") << QStringLiteral("invoice\u202Efdp.exe") << "in" << (first | first >> 1);
        QTest::newRow("tab and line break") << "a\tb\nc" << "a" << first;
    }

    void searchMarkupDrawsAsADocument()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(qlonglong, weight);
        const QString markup = ContactListController::highlight(text, key, weight);
        QFont font;
        font.setPixelSize(13);
        // Draws the same mark-up on equal white images, once through the delegate and once through
        // a QTextDocument, which serves as the reference. Font, origin and clip are shared, so any
        // difference comes from the drawing itself.
        const auto drawn = [&](bool byDocument) {
            QImage image(QSize(400, 30), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            const QPoint origin(3, 4);
            // The clip ends at 393 x 26 inside an image of 400 x 30, so paint that spills over it
            // would still land in the picture and break the comparison.
            const QSize clip(390, 22);
            if (!byDocument) {
                ContactListDelegate::drawMarkup(&painter, markup, origin, clip);
                return image;
            }
            // The painter is moved before the clip is set, because the clip is in the painter's
            // own coordinates. In the other order it would lie 3 pixels too far left and 4 too
            // high.
            painter.translate(origin);
            painter.setClipRect(QRect(QPoint(0, 0), clip));
            QTextDocument document;
            // A document has a margin by default, which would shift the text away from the origin.
            document.setDocumentMargin(0);
            document.setDefaultFont(painter.font());
            document.setDefaultStyleSheet("body { color: #333333; }");
            document.setHtml(QString("<body>%1</body>").arg(markup));
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, QColor("#333333"));
            document.documentLayout()->draw(&painter, context);
            return image;
        };
        const QImage byDelegate = drawn(false);
        QCOMPARE(byDelegate, drawn(true));
        // Something was drawn.
        QImage blank(byDelegate.size(), byDelegate.format());
        // Two empty images would be equal as well, so the picture is also compared with plain
        // white.
        blank.fill(Qt::white);
        QVERIFY(byDelegate != blank);
        const QFontMetrics metrics(font);
        // The width is that of the text with tags removed and entities decoded: &amp; counts as
        // one character, and the marks add nothing.
        QCOMPARE(ContactListDelegate::markupWidth(metrics, markup),
            metrics.horizontalAdvance(QTextDocumentFragment::fromHtml(markup).toPlainText()));
    }

    // A name that fits comes back unchanged, with its width in the bold font. One that doesn't
    // reports a width of exactly 100 and is cut with an ellipsis character, so that it fits into
    // 100 pixels of the row's normal font.
    void popupNames()
    {
        QFont bold;
        bold.setWeight(75);
        const QFontMetrics boldMetrics(bold), rowMetrics{ QFont() };
        int width = 0;
        QCOMPARE(UnReadMsgItemDelegate::shownName("王芳", boldMetrics, rowMetrics, &width), QString("王芳"));
        QCOMPARE(width, boldMetrics.horizontalAdvance("王芳"));
        const QString longName(40, QChar(0x738B));
        const QString shown = UnReadMsgItemDelegate::shownName(longName, boldMetrics, rowMetrics, &width);
        QCOMPARE(width, 100);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(rowMetrics.horizontalAdvance(shown) <= 100);
    }

    // A partial list changes only its kinds; unknown kinds nothing.
    void alertCounts()
    {
        // The types 2 to 5 stand for the authorisation, notification, work and CRM buttons in that
        // order, as the counts below show.
        SystemAlertWidget bar;
        bar.slot_onUnreadMsgChanged({ QVariantMap { { "type", 2 }, { "count", 1 } },
            QVariantMap { { "type", 3 }, { "count", 2 } }, QVariantMap { { "type", 4 }, { "count", 3 } },
            QVariantMap { { "type", 5 }, { "count", 4 } } });
        // A new count replaces the old one: type 3 goes from 2 to 5, not to 7. Types left out keep
        // their values, and type 6 has no button and leaves all four alone.
        bar.slot_onUnreadMsgChanged(
            { QVariantMap { { "type", 3 }, { "count", 5 } }, QVariantMap { { "type", 6 }, { "count", 9 } } });
        QCOMPARE(bar.authAlertButton()->count(), 1);
        QCOMPARE(bar.notificationButton()->count(), 5);
        QCOMPARE(bar.workAlertButton()->count(), 3);
        QCOMPARE(bar.crmAlertButton()->count(), 4);
        QCOMPARE(bar.notificationButton()->size(), QSize(28, 28));
    }

    // The alert buttons act on the left press, show the click picture for any button.
    void alertButtonPresses()
    {
        ImageNumButton button(":/widget/components/images/alert/workalert.png", "工作提醒");
        button.setHoverIconPath(":/widget/components/images/alert/workalert-clicked.png");
        QSignalSpy clicked(&button, &ImageNumButton::clicked);
        QTest::mousePress(&button, Qt::RightButton);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(button.currentPicture(), QString(":/widget/components/images/alert/workalert-clicked.png"));
        QTest::mouseRelease(&button, Qt::RightButton);
        // The signal comes with the press, so the count is 1 before the button is released, and
        // the release must not add a second one.
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    void tabSelector()
    {
        MainSelectTab tabs;
        QVERIFY(tabs.initUI());
        // Building the interface a second time is refused with false.
        QVERIFY(!tabs.initUI());
        QSignalSpy selected(&tabs, &MainSelectTab::sigSelectTab);
        // After initUI the look and the state differ on purpose of this check: item 1 is drawn as
        // selected while the current tab is still 0. That is why the first setCurrentTab below
        // counts as a change.
        QCOMPARE(tabs.item(1)->state(), int(MainTabItem::Selected));
        QCOMPARE(int(tabs.currentTab()), 0);
        // The first setCurrentTab(1) reports although tab 1 looks selected; the same again nothing.
        tabs.setCurrentTab(MainSelectTab::Tab_Message);
        tabs.setCurrentTab(MainSelectTab::Tab_Message);
        QCOMPARE(selected.size(), 1);
        // A click on the current tab reports again.
        QTest::mousePress(tabs.item(1), Qt::LeftButton);
        QTest::mousePress(tabs.item(3), Qt::LeftButton);
        // Three signals so far: one from the two setCurrentTab calls, one from the click on the
        // tab that was already current, one from the click on tab 3.
        QCOMPARE(selected.size(), 3);
        QCOMPARE(selected.last().first().toInt(), 3);
        QCOMPARE(tabs.item(1)->state(), int(MainTabItem::Normal));
        QCOMPARE(tabs.item(3)->state(), int(MainTabItem::Selected));
        // The unread mark goes to the message tab's icon even while tab 3 is the current one.
        tabs.onUnreadMessage(true);
        QCOMPARE(tabs.item(1)->iconName(), QString("unreadmessagebtn"));
        tabs.onUnreadMessage(false);
        QCOMPARE(tabs.item(1)->iconName(), QString("messagebtn"));
    }

    // Two colleagues with one name: after a re-sort the mark follows the conversation's id.
    void markFollowsTheIdAfterAResort()
    {
        MessageListModel *model = MessageListController::getInstance()->model();
        const QDateTime now = QDateTime::currentDateTime();
        // The names are equal on purpose, so only the ekid can tell the two apart. The later time
        // puts 20002 above 20001.
        QVERIFY(model->insertEntry("李伟", "早", now.addSecs(-60), 0, 0, { { "ekid", "20001" }, { "uuid", "" } }));
        QVERIFY(model->insertEntry("李伟", "好", now.addSecs(-30), 0, 0, { { "ekid", "20002" }, { "uuid", "" } }));
        MessageListWidget list;
        list.listView()->setModel(model);
        // The list learns of a re-sort through this signal, which the test sends itself further
        // down.
        connect(model, &MessageListModel::sigUnreadMessage, &list, &MessageListWidget::slot_onUnreadMessage);
        list.slot_onChatWidgetChanged("20001", 0);
        QCOMPARE(list.listView()->currentIndex().data(MessageListModel::ExtraRole).toMap().value("ekid").toString(),
            QString("20001"));
        // 20002 writes again: it was first already; a third conversation moves to the top.
        QVERIFY(model->insertEntry("王芳", "新", now, 1, 0, { { "ekid", "10002" }, { "uuid", "" } }));
        emit model->sigUnreadMessage(true);
        // The new conversation pushed 20001 one row down, and its former row now holds 20002. A
        // mark kept by row number would therefore sit on the wrong colleague.
        QCOMPARE(list.listView()->currentIndex().data(MessageListModel::ExtraRole).toMap().value("ekid").toString(),
            QString("20001"));
        // The view's current index and the delegate's own idea of the marked row are separate, so
        // both are checked.
        QVERIFY(list.delegate()->isCurrIndex(list.listView()->currentIndex()));
        QVERIFY(!list.delegate()->isCurrIndex(model->indexById("20002", 0)));
    }

    // A right click beside the rows opens no menu: nothing can be deleted with an empty id.
    void noMenuBesideTheRows()
    {
        MessageListWidget list;
        list.resize(260, 400);
        list.listView()->setModel(MessageListController::getInstance()->model());
        // The point is at y = 345, near the bottom of the 400 pixel list. The model is shared with
        // the other tests and may hold conversations, so the next line makes sure that no row
        // reaches down there.
        const QPoint empty(10, 390 - 45);
        QVERIFY(!list.listView()->indexAt(empty).isValid());
        list.slot_listWidgetContextMenuPopup(empty);
        QVERIFY(!list.lastMenu());
    }
};

EK_TEST_MAIN(TestMainWindowParts)
#include "tst_mainwindowparts.moc"
