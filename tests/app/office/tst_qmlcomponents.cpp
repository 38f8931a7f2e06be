/*
 * Checks behaviour of shared QML components by building small QML snippets in one engine and
 * reading or setting their properties from C++. A test makes its root object with create(), finds
 * the parts by objectName with child(), then drives them through properties and waits for the
 * timers inside the components.
 */
#include "ektestgui.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

// The shared QML components on their own: what the views rely on of the busy layer, the short
// message and the text box.
class TestQmlComponents : public QObject
{
    Q_OBJECT

private:
    QQmlEngine m_engine;

    QObject *create(const QByteArray &qml)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick 2.15\nimport \"components\"\n" + qml, QUrl("qrc:///qml/ekvo/Test.qml"));
        QObject *object = component.create();
        if (!object)
            qWarning("%s", qPrintable(component.errorString()));
        return object;
    }

    static QObject *child(QObject *root, const char *name) { return root->findChild<QObject *>(QLatin1String(name)); }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(applications); }

    void busyLayerCountsFromEachShowing()
    {
        std::unique_ptr<QObject> view(create("Item { width: 200; height: 100\n"
                                             "  Alert { id: alert; timerInterval: 50 }\n"
                                             "  MaskLayerView { objectName: \"mask\"; account: 6; alert: alert } }"));
        QVERIFY(view);
        QObject *mask = child(view.get(), "mask");
        QObject *alert = child(view.get(), "alert");
        QVERIFY(mask && alert);
        // The signal is declared in QML, so there is no C++ member to point to and the spy needs
        // the string form.
        QSignalSpy timedOut(mask, SIGNAL(timedOut()));
        mask->setProperty("visible", true);
        QTRY_COMPARE(mask->property("ticks").toInt(), 4);
        mask->setProperty("visible", false);
        mask->setProperty("visible", true);
        // Shown again after four ticks, the layer must start at 0, or it would time out early.
        QCOMPARE(mask->property("ticks").toInt(), 0);
        // The time-out comes after `account` ticks of this showing, not of the ones before.
        QSignalSpy ticked(mask, SIGNAL(ticksChanged()));
        QTRY_COMPARE_WITH_TIMEOUT(timedOut.size(), 1, 10000);
        // Seven ticks, then the count going back to 0 as the layer hides.
        QCOMPARE(ticked.count(), 8);
        QVERIFY(!mask->property("visible").toBool());
        QCOMPARE(child(view.get(), "alertText")->property("text").toString(), QString("操作超时!"));
        QVERIFY(alert->property("visible").toBool());
        QTRY_VERIFY(!alert->property("visible").toBool());
    }

    void editBoxCutsAtItsMaximum()
    {
        std::unique_ptr<QObject> box(
            create("EditBox { objectName: \"box\"; maximumLength: 5; width: 100; height: 50 }"));
        QVERIFY(box);
        box->setProperty("text", "一二三四五六七");
        QCOMPARE(box->property("text").toString(), QString("一二三四五"));
        // Mark-up counts as plain characters: of the eight typed, the first five stay, even though
        // that splits the closing tag.
        box->setProperty("text", "<b>x</b>");
        QCOMPARE(box->property("text").toString(), QString("<b>x<"));
    }
};

EK_TEST_MAIN(TestQmlComponents)

#include "tst_qmlcomponents.moc"
