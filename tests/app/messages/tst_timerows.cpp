#include "ektest.h"
#include "timerows.h"

#include <QSignalSpy>
#include <QStandardItemModel>

namespace {
const int IdRole = Qt::UserRole + 1;
const int TimeRole = Qt::UserRole + 2;
const QDateTime Start = QDateTime(QDate(2026, 12, 26), QTime(10, 0));

QStandardItem *record(int id, int secs)
{
    auto *item = new QStandardItem;
    item->setData(id, IdRole);
    item->setData(Start.addSecs(secs).toString(Qt::ISODateWithMs), TimeRole);
    return item;
}

// The marks of the model's rows, in its row order.
QList<bool> marksOf(TimeRows &rows, const QStandardItemModel &model)
{
    QList<bool> marks;
    for (int row = 0; row < model.rowCount(); ++row)
        marks << rows.shownAt(row);
    return marks;
}
} // namespace

// Which records of a conversation view get a time row above them.
class TestTimeRows : public QObject
{
    Q_OBJECT

private slots:
    void rule_data()
    {
        QTest::addColumn<QList<int>>("secs");
        QTest::addColumn<QList<bool>>("marks");
        QTest::newRow("none") << QList<int> {} << QList<bool> {};
        QTest::newRow("the first always") << QList<int> { 0 } << QList<bool> { true };
        QTest::newRow("a burst within a second")
            << QList<int> { 0, 0, 0, 1 } << QList<bool> { true, false, false, false };
        QTest::newRow("counted from the last time row")
            << QList<int> { 0, 200, 400 } << QList<bool> { true, false, true };
        QTest::newRow("299 s none, 300 s one") << QList<int> { 0, 299, 300 } << QList<bool> { true, false, true };
        QTest::newRow("an hour apart") << QList<int> { 0, 3600, 3601 } << QList<bool> { true, true, false };
    }

    void rule()
    {
        QFETCH(QList<int>, secs);
        QFETCH(QList<bool>, marks);
        QVector<QDateTime> times;
        for (int s : qAsConst(secs))
            times << Start.addSecs(s);
        QCOMPARE(TimeRows::marksOf(times).toList(), marks);
        // A record earlier than the last time row gets none.
        QVERIFY(!TimeRows::takesTimeRow(Start, Start.addSecs(-600)));
        QVERIFY(TimeRows::takesTimeRow(QDateTime(), Start));
    }

    // Rows newest first, as the QML chat view lists them: the marks follow the records' times,
    // whatever the row order; a record that joins, leaves or changes its time changes the marks of
    // the others, and the rows whose mark changed are told once the change is over.
    void followsTheModel()
    {
        QStandardItemModel model;
        model.appendRow(record(3, 400));
        model.appendRow(record(2, 200));
        model.appendRow(record(1, 0));
        TimeRows rows(&model, IdRole, TimeRole);
        QSignalSpy told(&rows, &TimeRows::marksChanged);
        QCOMPARE(marksOf(rows, model), (QList<bool> { true, false, true }));

        // An older record joins at the end (paged in): the time rows drawn stay where they are,
        // the record at 0 s keeps its own.
        model.appendRow(record(0, -250));
        QCOMPARE(marksOf(rows, model), (QList<bool> { true, false, true, true }));
        // A newer one within 300 s of the last time row gets none.
        model.insertRow(0, record(4, 500));
        QCOMPARE(marksOf(rows, model), (QList<bool> { false, true, false, true, true }));
        QCoreApplication::processEvents();
        QVERIFY(told.isEmpty());

        // A record's time moves it 600 s after the start: the marks are read again, from the first.
        model.item(1)->setData(Start.addSecs(600).toString(Qt::ISODateWithMs), TimeRole);
        QTRY_COMPARE(told.size(), 4);
        QList<int> changed;
        for (const QList<QVariant> &signal : qAsConst(told))
            changed << signal.at(0).toInt();
        std::sort(changed.begin(), changed.end());
        QCOMPARE(changed, (QList<int> { 0, 1, 2, 3 }));
        QCOMPARE(marksOf(rows, model), (QList<bool> { true, false, true, false, true }));

        // The first record leaves: the next one takes its time row.
        told.clear();
        model.removeRow(4);
        QCOMPARE(marksOf(rows, model), (QList<bool> { true, false, false, true }));
        QTRY_VERIFY(!told.isEmpty());
    }
};

EK_TEST_GUILESS_MAIN(TestTimeRows)
#include "tst_timerows.moc"
