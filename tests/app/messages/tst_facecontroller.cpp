/*
 * Exercises the emoticon catalogue that one shared FaceController serves: its model rows, the
 * look-up from id to sign, and the parsing that turns typed signs into names or picture markup.
 * Ids start at 1 and model rows at 0, so row 77 holds id 78, the last real emoticon. The markup
 * tests share a stored setting, so each sets the value it needs before parsing.
 */
#include "ektest.h"
#include "facecontroller.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QImage>

// The emoticon catalogue: look-ups, sign parsing and the pictures.
class TestFaceController : public QObject
{
    Q_OBJECT

private:
    static FaceController *faces() { return FaceController::getInstance(); }
    static void setWidgetInterface(bool widget)
    {
        // The value goes to the shared configuration and outlives the test that wrote it. With
        // true, parseFace answers an img tag with a plain resource path; with false, one with a
        // qrc address and fixed width and height.
        Utils::getInstance()->writeConfig(QStringLiteral("showwidget"), QStringLiteral("model"), widget);
    }

private slots:
    void catalogueModel()
    {
        FaceModel *model = faces()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // 78 emoticons and two blank rows, which fill the last line of a grid ten cells wide.
        QCOMPARE(model->rowCount(), 80);
        QCOMPARE(model->data(model->index(77, 0), FaceModel::FaceNameRole).toString(), QString("OK"));
        QCOMPARE(model->data(model->index(8, 0), FaceModel::FaceSignRole).toString(), QString("^shui^"));
        QVERIFY(!model->data(model->index(0, 0), Qt::DisplayRole).isValid());
        QCOMPARE(model->roleNames().size(), 3);
        FaceModel empty;
        QSignalSpy inserted(&empty, &QAbstractItemModel::rowsInserted);
        // Adding an empty list must announce nothing: the three calls to add give two rowsInserted
        // signals.
        empty.add(QList<Face *>());
        empty.add(new Face("1", "a", "^a^"));
        empty.add(QList<Face *> { new Face("2", "b", "^b^"), new Face("3", "c", "^c^") });
        QCOMPARE(inserted.count(), 2);
        // Arguments 1 and 2 of rowsInserted are the first and last new row. One row was there
        // already, so a list of two must be announced as rows 1 to 2 in a single signal.
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        QCOMPARE(inserted.at(1).at(2).toInt(), 2);
    }

    void getSign_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sign");
        QTest::newRow("first") << "1" << "^wx^";
        QTest::newRow("two digits") << "12" << "^cy^";
        QTest::newRow("last") << "78" << "^hd^";
        QTest::newRow("blank row") << "79" << "";
        QTest::newRow("no such id") << "81" << "";
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("empty") << "" << "^wx^";
    }

    void getSign()
    {
        QFETCH(QString, id);
        QFETCH(QString, sign);
        QCOMPARE(faces()->getSign(id), sign);
    }

    void parseFace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << "hi ^wx^!" << 1 << "hi [微笑]!";
        QTest::newRow("upper case") << "^WX^" << 1 << "[微笑]";
        QTest::newRow("two in a row") << "^wx^^hd^" << 1 << "[微笑][OK]";
        // "^b^" is no known sign, so its closing caret stays available to open "^wx^". A parser
        // that consumed both carets would miss the second sign.
        QTest::newRow("unknown opens the next") << "^b^wx^" << 1 << "^b[微笑]";
        QTest::newRow("lone caret") << "2^3 ^wx" << 1 << "2^3 ^wx";
        QTest::newRow("empty code") << "^^" << 1 << "^^";
        // Type 0 asks for picture markup, type 1 for the name in brackets.
        QTest::newRow("widget picture") << "a^wx^" << 0
                                        << "a<img src = \":/qml/ekvo/components/images/face/face_1.png\">";
        QTest::newRow("no escaping") << "<b>\n^o^" << 1 << "<b>\n[白眼]";
    }

    void parseFace()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, expected);
        setWidgetInterface(true);
        QCOMPARE(faces()->parseFace(text, type), expected);
    }

    // Styled text reads an attribute only when no blank stands around its "=".
    void qmlPicturesAreStyledTextAddresses()
    {
        setWidgetInterface(false);
        QCOMPARE(faces()->parseFace("^hd^"),
            QString("<img src=\"qrc:/qml/ekvo/components/images/face/face_78.png\" width=\"25\" height=\"25\">"));
        setWidgetInterface(true);
    }

    void everyEmoticonHasItsPicture()
    {
        for (int id = 1; id <= 78; ++id) {
            // A picture missing from the resources loads as a null image of size 0 by 0, so the
            // size check also proves that it exists.
            const QImage picture(QStringLiteral(":/qml/ekvo/components/images/face/face_%1.png").arg(id));
            QCOMPARE(picture.size(), QSize(25, 25));
        }
        QCOMPARE(QImage(":/qml/ekvo/components/images/face/face-normal.png").size(), QSize(31, 31));
        QCOMPARE(QImage(":/qml/ekvo/components/images/face/face-hovered.png").size(), QSize(23, 22));
        QCOMPARE(QImage(":/qml/ekvo/components/images/face/face-pressed.png").size(), QSize(23, 22));
        // Id 79 is a blank row and must have no picture.
        QVERIFY(!QFile::exists(":/qml/ekvo/components/images/face/face_79.png"));
    }
};

EK_TEST_GUILESS_MAIN(TestFaceController)
#include "tst_facecontroller.moc"
