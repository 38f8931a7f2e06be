/*
 * Feeds made-up service answers to UserPicController and reads the results back through
 * UserPicTableModel and the files in the image folder. An answer sets the account's row, clears
 * its mark for a new fetch and, when it carries a picture, leaves a cached file. Views are served
 * from the same rows. The controller, database, user and organisation are shared by the whole
 * process, so rows outlive the test that wrote them: tests that need an untouched account use a
 * number of its own.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ekcontact.h"
#include "emptablemodel.h"
#include "ektestgui.h"
#include "sqlconnections.h"
#include "userpiccontroller.h"
#include "userpictablemodel.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

// Colleagues' pictures: the userpic table and the picture cache in the image folder.
class TestUserPic : public QObject
{
    Q_OBJECT

private:
    // Forms part of each row's key and of the cached file names, so the glob patterns below repeat
    // this number.
    const QString m_org = QStringLiteral("81000001");

    // Null when the registered model is of another type; initTestCase checks that once, before the
    // other tests use it.
    UserPicTableModel *table() { return qobject_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel("userpic")); }
    UserPicController *controller() { return UserPicController::getInstance(); }
    QString imageDir() { return DataManager::getInstance()->getImageDir(); }

    static QByteArray png(const QColor &colour)
    {
        // No alpha channel, and PNG loses nothing, so a cached copy can be compared by exact pixel
        // colour.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // The shape of a service answer. For type 0 the name field holds the bytes of the picture, for
    // type 2 the number of a built-in one.
    QVariantMap answer(const QString &ekid, int type, const QByteArray &name, int packid = 7)
    {
        return { { "getekid", ekid }, { "type", type }, { "name", name }, { "orgid", m_org }, { "packid", packid } };
    }

    // An account without a row reads as an empty text here and as 0 in version(), just like some
    // existing rows; tests that care whether there is a row ask picRow itself.
    QString stored(const QString &ekid) { return table()->picRow(m_org, ekid).value(UserPicTableModel::UserPicRole).toString(); }
    // 1 marks a row whose picture must be fetched again, 0 one that is up to date.
    int version(const QString &ekid) { return table()->picRow(m_org, ekid).value(UserPicTableModel::VersionRole).toInt(); }

private slots:
    void initTestCase()
    {
        QVERIFY(table());
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        DataManager::getInstance()->setOrgId(m_org);
    }

    // Sends the service's list of changed accounts, one with a stored picture and one unknown. The
    // first keeps its picture until the new one comes, the second gets a row with an empty
    // picture.
    void changedListMarksAccounts()
    {
        table()->storePic(m_org, "2002", "qrc:///kept.png");
        table()->updateEmpPic(m_org.toInt(), QVariantMap { { "lastdate", "2026-01-02 10:00:00" }, { "ekidlist", QVariantList { 2002, 3003 } } });
        QCOMPARE(stored("2002"), QString("qrc:///kept.png"));
        QCOMPARE(version("2002"), 1);
        QCOMPARE(table()->picRow(m_org, "3003").value(UserPicTableModel::LastDateRole).toString(), QString("2026-01-02 10:00:00"));
        QCOMPARE(stored("3003"), QString(""));
        QCOMPARE(version("3003"), 1);
        QCOMPARE(table()->getUpdateLastDate(), QString("2026-01-02 10:00:00"));

        // A list naming nobody leaves the date as it was, although its own is a year later.
        table()->updateEmpPic(m_org.toInt(), QVariantMap { { "lastdate", "2027-01-01 00:00:00" }, { "ekidlist", QVariantList() } });
        QCOMPARE(table()->getUpdateLastDate(), QString("2026-01-02 10:00:00"));
        // The last date is looked up for the current organisation; this one has no rows and so no
        // date.
        DataManager::getInstance()->setOrgId("9");
        QCOMPARE(table()->getUpdateLastDate(), QString());
        // Put back because the following tests work with the current organisation as well.
        DataManager::getInstance()->setOrgId(m_org);
    }

    // The service changed an employee: his row is marked for a new fetch, or made when none is
    // stored yet; the views hear of each change and of each picture received that changed what is
    // stored. The same picture again (a colleague without one is asked at every look-up) is only
    // announced for its account.
    void pushedChangeMarksTheRow()
    {
        QSignalSpy changed(controller(), &UserPicController::picturesChanged);
        table()->storePic(m_org, "5005", "qrc:///kept.png");
        controller()->markChanged(m_org, "5005");
        controller()->markChanged(m_org, "6006");
        QCOMPARE(stored("5005"), QString("qrc:///kept.png"));
        QCOMPARE(version("5005"), 1);
        QCOMPARE(stored("6006"), QString(""));
        QCOMPARE(version("6006"), 1);
        // One signal for each marked account, whether its row was there or had to be made.
        QCOMPARE(changed.size(), 2);
        const int before = controller()->changes();
        controller()->slot_onRecvEmpPic(answer("5005", 2, "7"));
        QCOMPARE(version("5005"), 0);
        QCOMPARE(controller()->changes(), before + 1);
        QCOMPARE(changed.size(), 3);

        // Made after the first answer, so it counts just the repeated one.
        QSignalSpy updated(controller(), &UserPicController::updateUserpic);
        controller()->slot_onRecvEmpPic(answer("5005", 2, "7"));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.last().at(1).toString(), stored("5005"));
        // The repeat changed nothing stored, so neither the counter nor the signal moves.
        QCOMPARE(controller()->changes(), before + 1);
        QCOMPARE(changed.size(), 3);
        // Marking sets the version to 1, so the same picture now does change the row, back to 0.
        // That adds one signal for the mark and one for the answer: 3 + 2 = 5.
        controller()->markChanged(m_org, "5005");
        controller()->slot_onRecvEmpPic(answer("5005", 2, "7"));
        QCOMPARE(version("5005"), 0);
        QCOMPARE(changed.size(), 5);
    }

    // The rows read are known until the table changes: after the model's own writes, a statement
    // of another connection and a write on another thread, each row reads as the table holds it.
    void knownRowsFollowEveryWrite()
    {
        table()->storePic(m_org, "7007", "qrc:///a.png");
        table()->storePic(m_org, "7008", "qrc:///b.png");
        // Reading both rows first makes them known, so that each later write has a remembered
        // value to replace.
        QCOMPARE(stored("7007"), QString("qrc:///a.png"));
        QCOMPARE(stored("7008"), QString("qrc:///b.png"));
        table()->storePic(m_org, "7007", "qrc:///c.png");
        QCOMPARE(stored("7007"), QString("qrc:///c.png"));
        QCOMPARE(stored("7008"), QString("qrc:///b.png"));

        // This statement goes past the model altogether; the model must still notice that its
        // remembered row is out of date.
        QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        QVERIFY(query.prepare("update userpic set userpic = 'qrc:///d.png' where orgid = ? and ekid = '7008'"));
        query.addBindValue(m_org);
        QVERIFY(query.exec());
        QCOMPARE(stored("7008"), QString("qrc:///d.png"));
        QCOMPARE(stored("7007"), QString("qrc:///c.png"));

        QThread *writer = QThread::create([this] { table()->storePic(m_org, "7007", "qrc:///e.png"); });
        writer->start();
        // The write has to be finished before the row is read. The thread object is deleted only
        // after its end, since destroying a running QThread aborts the program.
        QVERIFY(writer->wait(60000));
        delete writer;
        QCOMPARE(stored("7007"), QString("qrc:///e.png"));
        controller()->markChanged(m_org, "7008");
        QCOMPARE(version("7008"), 1);
        QCOMPARE(stored("7008"), QString("qrc:///d.png"));
        QVERIFY(table()->removeEmpPic(m_org, "7008"));
        QVERIFY(table()->picRow(m_org, "7008").isEmpty());
        QCOMPARE(stored("7007"), QString("qrc:///e.png"));
    }

    // Without a row the user gets the default picture. Once a list marks his account the row
    // exists with an empty picture, and that empty text is what comes back.
    void ownPicture()
    {
        QCOMPARE(table()->getLoginUserPic(), QString(UserPicTableModel::DefaultPicUrl));
        table()->updateEmpPic(m_org.toInt(), QVariantMap { { "ekidlist", QVariantList { 1001 } } });
        QCOMPARE(controller()->getLoginUserPic(), QString(""));
    }

    // Only the newest cached file of an account stays; a picture that cannot be decoded keeps the
    // one before.
    void receivedPictureIsCached()
    {
        QSignalSpy updated(controller(), &UserPicController::updateUserpic);
        controller()->slot_onRecvEmpPic(answer("4004", 0, png(Qt::red)));
        const QString first = stored("4004");
        QVERIFY(first.startsWith("file:///"));
        // Cached files are named account, organisation and time in milliseconds, joined by
        // underscores; the first two parts are compared here.
        QCOMPARE(QFileInfo(QUrl(first).toLocalFile()).fileName().section('_', 0, 1), QString("4004_81000001"));
        // Waits until the clock has passed the time in the first name. Two answers within one
        // millisecond could otherwise yield the same name, and the comparison below would fail.
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch()
            > QFileInfo(QUrl(first).toLocalFile()).completeBaseName().section('_', 2).toLongLong());
        controller()->slot_onRecvEmpPic(answer("4004", 0, png(Qt::blue)));
        const QString second = stored("4004");
        QVERIFY(second != first);
        // The first file must be gone: the pattern matches every cached file of this account,
        // whatever its time.
        QCOMPARE(QDir(imageDir()).entryList({ "4004_81000001_*.png" }, QDir::Files).size(), 1);
        QVERIFY(QFileInfo::exists(QUrl(second).toLocalFile()));
        QCOMPARE(version("4004"), 0);
        QCOMPARE(updated.size(), 2);
        QCOMPARE(updated.last().at(0).toString(), QString("4004"));
        QCOMPARE(updated.last().at(1).toString(), second);
        // The packid of the answer is passed on with the signal; 7 is the default in answer().
        QCOMPARE(updated.last().at(2).toInt(), 7);

        // These bytes decode to no image, so the row and the last announced location stay with the
        // blue picture.
        controller()->slot_onRecvEmpPic(answer("4004", 0, "not a picture"));
        QCOMPARE(stored("4004"), second);
        QCOMPARE(updated.last().at(1).toString(), second);
    }

    // Accounts whose numbers end alike (10001 and 110001) keep their own pictures; a picture stored
    // under the older naming ("<ms><ekid><orgid>.png") is still read and goes when a new one comes.
    void similarAccountsKeepTheirPictures()
    {
        // Read as 1480000000000, 110001 and 81000001. The same name also ends in 10001 followed by
        // 81000001, so a search by ending would take it for the shorter account's.
        const QString older = QDir(imageDir()).filePath("148000000000011000181000001.png");
        QVERIFY(QImage::fromData(png(Qt::green)).save(older));
        table()->storePic(m_org, "110001", QUrl::fromLocalFile(older).toString());
        // For "tree" a local path is returned, not the URL that the row holds.
        QCOMPARE(controller()->getUserPic("110001", m_org, "tree"), older);

        controller()->slot_onRecvEmpPic(answer("110001", 0, png(Qt::red)));
        const QString longer = QUrl(stored("110001")).toLocalFile();
        QVERIFY(!QFileInfo::exists(older));
        // Storing for 10001 clears that account's older files and must not touch those of 110001.
        controller()->slot_onRecvEmpPic(answer("10001", 0, png(Qt::blue)));
        const QString shorter = QUrl(stored("10001")).toLocalFile();
        QVERIFY(QFileInfo::exists(shorter));
        QVERIFY(QFileInfo::exists(longer));
        // The colour shows that the file still holds the longer account's own picture, beyond
        // merely existing.
        QCOMPARE(QImage(longer).pixel(0, 0), QColor(Qt::red).rgb());

        // A row whose file is gone shows the default picture (and asks for it again).
        QFile::remove(shorter);
        QCOMPARE(controller()->getUserPic("10001", m_org, "qml"), QString(UserPicController::DefaultPicRelative));
    }

    // An answer without picture bytes becomes a fixed location: the default, a built-in picture
    // with the number put into its name, or an empty text for a type not known.
    void receivedLocations_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("location");
        QTest::newRow("no picture") << 0 << QByteArray() << QString(UserPicController::DefaultPicUrl);
        QTest::newRow("built-in") << 2 << QByteArray("7") << "qrc:///qml/ekvo/components/images/userpic/userpic_7.png";
        QTest::newRow("unknown type") << 5 << QByteArray("x") << "";
    }

    void receivedLocations()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, name);
        QFETCH(QString, location);
        // All cases use one account, each overwriting what the case before it stored.
        controller()->slot_onRecvEmpPic(answer("5005", type, name));
        QCOMPARE(stored("5005"), location);
    }

    // An account number from the service names a file of the cache: anything but digits writes
    // nothing.
    void hostileAccountWritesNothing()
    {
        // Joined to the image folder, this account would lead into the folder above, so both
        // folders are searched. The wildcards allow for whatever a cache name adds around it.
        const QString outside = QDir(imageDir()).absoluteFilePath("../escaped");
        controller()->slot_onRecvEmpPic(answer("../escaped", 0, png(Qt::green)));
        QVERIFY(QDir(QFileInfo(outside).absolutePath()).entryList({ "*escaped*" }).isEmpty());
        QVERIFY(QDir(imageDir()).entryList({ "*escaped*" }).isEmpty());
    }

    // A deleted employee's cached picture goes, a file elsewhere that a row names stays.
    void deletedEmployeePicture()
    {
        controller()->slot_onRecvEmpPic(answer("6006", 0, png(Qt::red)));
        // The path has to be read before the removal, as the row that names it goes too.
        const QString cached = QUrl(stored("6006")).toLocalFile();
        QVERIFY(table()->removeEmpPic(m_org, "6006"));
        QVERIFY(!QFileInfo::exists(cached));
        QVERIFY(table()->picRow(m_org, "6006").isEmpty());

        QTemporaryDir elsewhere;
        const QString precious = elsewhere.filePath("precious.png");
        QVERIFY(QImage::fromData(png(Qt::red)).save(precious));
        // This row points outside the image folder: the removal may drop the row but not a file
        // the cache did not make.
        table()->storePic(m_org, "7007", QUrl::fromLocalFile(precious).toString());
        QVERIFY(table()->removeEmpPic(m_org, "7007"));
        QVERIFY(QFileInfo::exists(precious));
        QVERIFY(table()->picRow(m_org, "7007").isEmpty());
    }

    // One stored picture is given out in the form each view loads: "qml" takes URLs or a relative
    // default, "tree" takes resource and file paths.
    void pictureForViews()
    {
        QCOMPARE(controller()->getUserPic("8008", m_org, "qml"), QString(UserPicController::DefaultPicRelative));
        QCOMPARE(controller()->getUserPic("8008", m_org, "tree"), QString(UserPicController::DefaultPicResource));
        table()->storePic(m_org, "8008", "qrc:///qml/ekvo/components/images/userpic/userpic_3.png");
        QCOMPARE(controller()->getUserPic("8008", m_org, "qml"), QString("qrc:///qml/ekvo/components/images/userpic/userpic_3.png"));
        QCOMPARE(controller()->getUserPic("8008", m_org, "tree"), QString(":qml/ekvo/components/images/userpic/userpic_3.png"));

        // An 11-character number is a phone: the picture of the employee with that phone.
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        // Ties the phone number to account 8008, whose built-in picture was stored above, so the
        // look-up by phone must arrive at that one.
        emps->updateEmp(m_org.toInt(), QVariantList { QVariantMap { { "ekid", "8008" }, { "userid", "u8008" },
            { "deptno", "1" }, { "name", "王五" }, { "phone", "13912345678" }, { "edittype", 0 } } });
        QCOMPARE(controller()->getUserPic("13912345678", m_org, "qml"), QString("qrc:///qml/ekvo/components/images/userpic/userpic_3.png"));

        controller()->slot_onRecvEmpPic(answer("9009", 0, png(Qt::red)));
        QCOMPARE(controller()->getUserPic("9009", m_org, "qml"), stored("9009"));
        QCOMPARE(controller()->getUserPic("9009", m_org, "tree"), QUrl(stored("9009")).toLocalFile());
        QCOMPARE(controller()->getUserpicFromLocal("9009", 0, true), stored("9009"));
        // An account without a row gets the default in its full URL form, unlike the relative one
        // getUserPic gives for "qml".
        QCOMPARE(controller()->getUserpicFromLocal("1234", 0, true), QString(UserPicController::DefaultPicUrl));
    }

    // The expected values equal Qt's qGray, (11 * red + 16 * green + 5 * blue) / 32 in whole
    // numbers: pure red gives 255 * 11 / 32 = 87, and white keeps 255.
    void greyCopy_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("grey");
        QTest::newRow("red") << QColor(255, 0, 0) << 87;
        QTest::newRow("green") << QColor(0, 255, 0) << 127;
        QTest::newRow("blue") << QColor(0, 0, 255) << 39;
        QTest::newRow("white") << QColor(255, 255, 255) << 255;
    }

    void greyCopy()
    {
        QFETCH(QColor, colour);
        QFETCH(int, grey);
        QTemporaryDir folder;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(folder.filePath("x.png")));
        const QString url = QUrl::fromLocalFile(folder.filePath("x.png")).toString();
        // The grey copy is written beside the original with "oo" before the suffix, and its URL is
        // returned.
        QCOMPARE(controller()->paintEvent(url), QUrl::fromLocalFile(folder.filePath("xoo.png")).toString());
        QCOMPARE(QImage(folder.filePath("xoo.png")).pixel(1, 1), qRgb(grey, grey, grey));
        // Compiled-in resources cannot be written, so for such a URL just the name of the grey
        // picture is worked out.
        QCOMPARE(controller()->paintEvent("qrc:///a/x.png"), QString("qrc:///a/xoo.png"));
    }
};

EK_TEST_MAIN(TestUserPic)
#include "tst_userpic.moc"
