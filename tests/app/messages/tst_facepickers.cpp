/*
 * Drives both emoticon pickers with real windows and mouse clicks, and checks how a parsed sign is
 * drawn in the QML text bubbles. The QML picker is built through a small inline opener object,
 * which records the clicked id; the widget picker is built directly and reports signs through a
 * signal. Both read the same catalogue, so equal positions must stand for equal emoticons. Focus
 * matters as well: each picker must react when another window becomes active, which is why those
 * tests first wait until the picker is active.
 */
#include "ektestgui.h"
#include "testscene.h"
#include "facecontroller.h"
#include "facewidget.h"
#include "shellstartup.h"
#include "utils.h"

#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

// The two emoticon pickers on a real X server: the QML one of the chat views and the widget one of
// the chat tool bar.
class TestFacePickers : public EkTest::CleanStart
{
    Q_OBJECT

private:
    // A chat view's way of opening the picker: created on demand, it destroys itself when it closes.
    static constexpr const char *Opener = R"(
import QtQuick 2.15
QtObject {
    property var picker: null
    property string chosen: ""
    function open() {
        var component = Qt.createComponent("qrc:/qml/ekvo/components/Face.qml")
        if (component.status !== Component.Ready)
            console.warn(component.errorString())
        picker = component.createObject(null)
        picker.clicked.connect(function(strId) { chosen = strId })
        picker.show()
        picker.requestActivate()
    }
})";

    // Opens the picker the way a chat view does; the opener holds it in "picker" and the id of the
    // last click in "chosen". Null when the opener could not be built.
    static QObject *openPicker(QQmlEngine &engine)
    {
        // Set before any component is created, so that bindings evaluated during creation already
        // find the model.
        engine.rootContext()->setContextProperty("facemodel", FaceController::getInstance()->model());
        QQmlComponent component(&engine);
        // The URL names no real file. It gives the inline text a base address for relative
        // look-ups and a name in error messages.
        component.setData(Opener, QUrl("qrc:/test/Opener.qml"));
        QObject *opener = component.create();
        if (!opener)
            qWarning("%s", qPrintable(component.errorString()));
        else
            QMetaObject::invokeMethod(opener, "open");
        // The caller owns the opener and must delete it before the engine goes.
        return opener;
    }

    // Walks the visual tree and returns the cells in reading order, so that an index in the list
    // equals a catalogue row. Each level of the recursion sorts its own part, but the outermost
    // sort decides the result.
    static QList<QQuickItem *> cells(QQuickItem *item)
    {
        QList<QQuickItem *> found;
        if (item->objectName() == QLatin1String("faceCell"))
            found << item;
        for (QQuickItem *child : item->childItems())
            found << cells(child);
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
            // Scene positions are compared because x and y are relative to the parent, and cells
            // need not share one.
            const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return found;
    }

    static QString iconOf(QQuickItem *cell)
    {
        for (QQuickItem *child : cell->childItems()) {
            if (child->objectName() == QLatin1String("faceIcon"))
                return child->property("source").toUrl().toString();
        }
        // A cell without an icon item answers "?", which keeps it apart from a blank cell, whose
        // icon item exists but has an empty source.
        return QStringLiteral("?");
    }

    // The centre of the cell on grid line `line`, column `column`.
    static QPoint cellCentre(int line, int column) { return QPoint(column * 31 + 15, line * 31 + 15); }

private slots:
    // Both the inline opener and the bubbles load from qrc addresses, so the resources must be
    // registered before the first test.
    void initTestCase() { ShellStartup::registerResources(); }

    void qmlPickerOffersTheCatalogue()
    {
        // Declared before the opener, so it is destroyed after it; QML objects must not outlive
        // their engine.
        QQmlEngine engine;
        QScopedPointer<QObject> opener(openPicker(engine));
        QVERIFY(opener);
        auto *picker = qobject_cast<QQuickWindow *>(opener->property("picker").value<QObject *>());
        QVERIFY(picker);
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        // Cells repeat every 31 pixels, with one pixel left over at the edge: 10 * 31 + 1 = 311
        // wide and 8 * 31 + 1 = 249 high.
        QCOMPARE(picker->size(), QSize(311, 249));
        QVERIFY(picker->flags().testFlag(Qt::FramelessWindowHint));

        const QList<QQuickItem *> grid = cells(picker->contentItem());
        QCOMPARE(grid.size(), 80);
        QCOMPARE(iconOf(grid.at(0)), QString("qrc:/qml/ekvo/components/images/face/face_1.png"));
        QCOMPARE(iconOf(grid.at(77)), QString("qrc:/qml/ekvo/components/images/face/face_78.png"));
        QCOMPARE(grid.at(77)->mapToScene(QPointF()), QPointF(7 * 31, 7 * 31));
        for (int row : { 78, 79 }) {
            QVERIFY(!grid.at(row)->isEnabled());
            QCOMPARE(iconOf(grid.at(row)), QString());
        }
        QVERIFY(picker->grabWindow().save(EkTest::screenshotPath("facepicker-qml.png")));

        // The blank last cell does nothing; an emoticon reports its id and hides the picker.
        QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, cellCentre(7, 9));
        QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, cellCentre(1, 1));
        QTRY_COMPARE(opener->property("chosen").toString(), QString("12"));
        QTRY_VERIFY(!picker->isVisible());
    }

    void qmlPickerGoesWhenItIsLeft()
    {
        QQmlEngine engine;
        QScopedPointer<QObject> opener(openPicker(engine));
        QVERIFY(opener);
        // The guarded pointer becomes null when the window is deleted, so the final check proves
        // destruction and not mere hiding.
        QPointer<QQuickWindow> picker = qobject_cast<QQuickWindow *>(opener->property("picker").value<QObject *>());
        QVERIFY(picker);
        // A window that never became active cannot lose activation, so opening the second window
        // earlier would prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(picker));

        QWindow chat;
        chat.resize(200, 100);
        chat.show();
        chat.requestActivate();
        QTRY_VERIFY(picker.isNull());
    }

    // A typed sign shows as its picture in the text bubbles of both QML chat views, whatever folder
    // the bubble lives in, and nothing is read from a wrong address.
    void qmlBubblesShowThePicture_data()
    {
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QString>("property");
        QTest::newRow("one-to-one") << "qrc:/qml/ekvo/delegate/msgrecord/TextMsgRecord.qml" << "record";
        QTest::newRow("circle") << "qrc:/qml/ekvo/circle/CircleTextBubble.qml" << "content";
    }

    void qmlBubblesShowThePicture()
    {
        QFETCH(QString, bubble);
        QFETCH(QString, property);
        // parseFace is called without a type below and then follows this setting, so it must be
        // written first. The last line of the test puts it back.
        Utils::getInstance()->writeConfig(QStringLiteral("showwidget"), QStringLiteral("model"), false);
        const QString text = FaceController::getInstance()->parseFace(QStringLiteral("ok ^wx^"));
        // Static, because a lambda turned into a plain function pointer cannot capture a local. It
        // therefore survives from one data row to the next and must be cleared.
        static QStringList warnings;
        warnings.clear();
        // Installed before the engine exists, so that messages from loading the component are
        // collected along with those from drawing it.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type != QtDebugMsg)
                warnings << message;
        });
        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl(bubble));
        QScopedPointer<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        // One bubble takes a whole record as a map, the other takes the bare text.
        if (property == "record")
            made->setProperty("record", QVariantMap { { "content", text } });
        else
            made->setProperty("content", text);
        QQuickWindow window;
        window.resize(200, 60);
        // An item made by a component has no visual parent and is not drawn until it is given one.
        qobject_cast<QQuickItem *>(made.data())->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *shown = qobject_cast<QQuickItem *>(made.data());
        // The circle bubble is measured through its first child, the other one through its root
        // item.
        if (property == "content")
            shown = shown->childItems().first();
        // The picture is 25 by 25, so the text must grow to at least that height once it is laid
        // out. The retry leaves time for that.
        QTRY_VERIFY(shown->property("implicitHeight").toReal() >= 25);
        QVERIFY(shown->property("implicitWidth").toReal() >= 25);
        const QImage grab = window.grabWindow();
        // The earlier handler returns before the verdict, so that a failure reported by the next
        // line goes through the normal output.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QVERIFY(grab.save(EkTest::screenshotPath(QStringLiteral("facebubble-%1.png").arg(QTest::currentDataTag()))));
        Utils::getInstance()->writeConfig(QStringLiteral("showwidget"), QStringLiteral("model"), true);
    }

    void widgetPickerOffersTheCatalogue()
    {
        FaceWidget picker;
        QCOMPARE(picker.size(), QSize(311, 249));
        QVERIFY(picker.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const QList<QPushButton *> buttons = picker.findChildren<QPushButton *>("faceButton");
        // The blank rows get no button here, whereas the QML grid keeps 80 cells.
        QCOMPARE(buttons.size(), 78);
        auto *grid = qobject_cast<QGridLayout *>(picker.layout());
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 8);
        int lastLine = 0;
        for (int item = 0; item < grid->count(); ++item) {
            int line, column, lines, columns;
            grid->getItemPosition(item, &line, &column, &lines, &columns);
            lastLine += line == 7;
        }
        QCOMPARE(lastLine, 8);
        QCOMPARE(buttons.first()->toolTip(), QString("微笑"));
        QCOMPARE(buttons.first()->size(), QSize(30, 30));
        QVERIFY(!buttons.first()->icon().isNull());

        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(picker.grab().save(EkTest::screenshotPath("facepicker-widget.png")));
        QSignalSpy selected(&picker, &FaceWidget::signal_selectedFace);
        // Index 11 is id 12. This picker reports the sign "^cy^" where the QML one reports the id
        // "12".
        QTest::mouseClick(buttons.at(11), Qt::LeftButton);
        QTest::mouseClick(buttons.at(77), Qt::LeftButton);
        QCOMPARE(selected.size(), 2);
        QCOMPARE(selected.at(0).at(0).toString(), QString("^cy^"));
        QCOMPARE(selected.at(1).at(0).toString(), QString("^hd^"));
        // Reported on the press; another button reports nothing.
        QTest::mousePress(buttons.at(0), Qt::LeftButton);
        // Checked before the release, so the third report can only come from the press. The
        // release and the right click that follow must leave the count at 3.
        QCOMPARE(selected.size(), 3);
        QCOMPARE(selected.at(2).at(0).toString(), QString("^wx^"));
        QTest::mouseRelease(buttons.at(0), Qt::LeftButton);
        QTest::mouseClick(buttons.at(0), Qt::RightButton);
        QCOMPARE(selected.size(), 3);
    }

    void widgetPickerAsksToCloseWhenItLosesTheFocus()
    {
        FaceWidget picker;
        QSignalSpy closing(&picker, &FaceWidget::signal_destroyed);
        picker.show();
        picker.activateWindow();
        picker.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QTRY_VERIFY(picker.hasFocus());
        // Opening and gaining the focus must not themselves ask for closing.
        QCOMPARE(closing.size(), 0);

        QWidget chat;
        chat.resize(200, 100);
        chat.show();
        chat.activateWindow();
        // Runs the event loop until the signal arrives and fails after five seconds without it.
        QVERIFY(closing.wait(5000));
    }
};

EK_TEST_WINDOW_MAIN(TestFacePickers)
#include "tst_facepickers.moc"
