/*
 * Replaces the model of an AppGrid in a shown window and at once clicks a tile by its name. A spy
 * on each of the four new tiles records who was clicked, so a click that lands on a neighbour
 * fails the test just as a lost one does.
 */
#include "ekquickitems.h"
#include "testscene.h"
#include "ektestgui.h"
#include "shellstartup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>

// The grid of application tiles on a real X server. Each answer with the home page makes its tiles
// anew, and new tiles stand at the grid's corner until the next frame lays them out: a test's click
// in that moment must still reach the tile it names.
class TestAppGrid : public EkTest::CleanStart
{
    Q_OBJECT

private:
    static constexpr const char *Page = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/ekvo/components"
Window {
    width: 500
    height: 300
    visible: true
    AppGrid { objectName: "grid"; width: parent.width; draggable: false }
})";

    // The round becomes part of the captions and so of the tiles' item names: "again-" gives
    // "appTile_again-a", which cannot be confused with a tile left over from "first-".
    static QVariantList entries(const QString &round)
    {
        QVariantList list;
        for (const char *caption : { "a", "b", "c", "d" })
            list << QVariantMap { { "caption", round + caption }, { "itype", 0 }, { "mode", 0 } };
        return list;
    }

private slots:
    void initTestCase() { ShellStartup::registerResources(); }

    // The first tile belongs at the corner where new tiles start, so it could be hit even without
    // layout. The middle and the last one have to move away from there first.
    void clickReachesATileMadeAnew_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::newRow("first") << "again-a";
        QTest::newRow("middle") << "again-b";
        QTest::newRow("last") << "again-d";
    }

    void clickReachesATileMadeAnew()
    {
        QFETCH(QString, tile);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(Page, QUrl("qrc:/test/Page.qml"));
        // Declared after the engine and the component, so the window is destroyed before them.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        QQuickItem *grid = EkTest::windowItem(window, "grid");
        QVERIFY(grid);
        grid->setProperty("model", entries("first-"));
        // Lets the first set of tiles settle, so the replacement below happens on a grid already
        // laid out.
        EkTest::waitForLayout(window);

        // No wait for layout follows here: the moment before the next frame is the one under test.
        // The spies are attached to the new tiles before the click.
        grid->setProperty("model", entries("again-"));
        QList<std::shared_ptr<QSignalSpy>> clicks;
        for (const QVariant &entry : entries("again-")) {
            QQuickItem *made = EkTest::windowItem(window, "appTile_" + entry.toMap().value("caption").toString());
            QVERIFY(made);
            clicks << std::make_shared<QSignalSpy>(made, SIGNAL(clicked()));
        }
        EkTest::click(window, "appTile_" + tile);
        QStringList clicked;
        for (int i = 0; i < clicks.size(); ++i) {
            if (!clicks.at(i)->isEmpty())
                clicked << entries("again-").at(i).toMap().value("caption").toString();
        }
        // Comparing the whole list demands exactly one clicked tile, the named one.
        QCOMPARE(clicked, QStringList { tile });
    }
};

EK_TEST_WINDOW_MAIN(TestAppGrid)
#include "tst_appgrid.moc"
