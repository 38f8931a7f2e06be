/*
 * Pins down the text format of media messages and the handling of file names that come from a
 * peer. A message is written as a remote name plus a list of strings and read back from the same
 * two parts; control messages are built and taken apart in a similar way. The remaining tests turn
 * names into paths and require that each result stays below the given folder, with links and dots
 * resolved.
 */
#include "ektest.h"
#include "mediamsgcontent.h"

#include <QDir>
#include <QTemporaryDir>

// The content format of media messages and the rules that keep peer names inside a folder.
class TestMediaMsgContent : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatItWrites()
    {
        MediaMsgContent sent;
        sent.remoteName = "0123456789abcdef0123456789abcdef";
        sent.fileName = "报告.pdf";
        sent.sizeText = "1.5KB";
        sent.createDate = "2026-12-14";
        sent.suffix = "pdf";
        sent.seconds = 7;
        sent.transferType = 0;
        // The order is the format itself: name, size, date, suffix, seconds, transfer type. The
        // remote name travels outside the list.
        QCOMPARE(sent.extraList(), QStringList({ "报告.pdf", "1.5KB", "2026-12-14", "pdf", "7", "0" }));
        MediaMsgContent read;
        QVERIFY(MediaMsgContent::read(sent.remoteName, sent.extraList(), &read));
        QCOMPARE(read.extraList(), sent.extraList());
        QCOMPARE(read.remoteName, sent.remoteName);
    }

    void shortExtraLists_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<int>("transferType");
        QTest::newRow("three") << QStringList { "a", "1B", "d" } << false << 0u << 2;
        // Four entries are the minimum. Missing seconds read as 0 and a missing transfer type as
        // 2.
        QTest::newRow("four") << QStringList { "a", "1B", "d", "s" } << true << 0u << 2;
        QTest::newRow("five") << QStringList { "a", "1B", "d", "s", "12" } << true << 12u << 2;
        QTest::newRow("six") << QStringList { "a", "1B", "d", "s", "0", "0" } << true << 0u << 0;
        // A negative duration does not make the message unreadable; it reads as 0 seconds.
        QTest::newRow("bad seconds") << QStringList { "a", "1B", "d", "s", "-3" } << true << 0u << 2;
    }

    void shortExtraLists()
    {
        QFETCH(QStringList, extra);
        MediaMsgContent read;
        // A marker: a refused list must leave the target as it was, so callers can rely on its
        // earlier values.
        read.fileName = "untouched";
        QFETCH(bool, ok);
        QCOMPARE(MediaMsgContent::read("remote", extra, &read), ok);
        if (!ok) {
            QCOMPARE(read.fileName, QString("untouched"));
            return;
        }
        QTEST(read.seconds, "seconds");
        QTEST(read.transferType, "transferType");
        QCOMPARE(read.remoteName, QString("remote"));
    }

    void noticeAndControl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uuid");
        const QString braced = "{0a1b2c3d-0000-4000-8000-00000000abcd}";
        QTest::newRow("braced") << braced << braced;
        // Uuids are brought to one form, lower case with braces, so that both spellings name the
        // same transfer.
        QTest::newRow("upper, no braces") << "0A1B2C3D-0000-4000-8000-00000000ABCD" << braced;
        QTest::newRow("one brace") << "{0a1b2c3d-0000-4000-8000-00000000abcd" << "{{0a1b2c3d-0000-4000-8000-00000000abcd}";
    }

    void noticeAndControl()
    {
        QFETCH(QString, text);
        QFETCH(QString, uuid);
        QCOMPARE(MediaMsgContent::noticedUuid(text), uuid);
        int code = 0;
        QString named;
        // A round trip: the list built by switchedExtra must give back code 26 and the same uuid.
        QVERIFY(MediaMsgContent::readFileControl(MediaMsgContent::switchedExtra(uuid), &code, &named));
        QCOMPARE(code, 26);
        QCOMPARE(named, uuid);
        // A code without a uuid is refused.
        QVERIFY(!MediaMsgContent::readFileControl({ "26" }, &code, &named));
        QVERIFY(MediaMsgContent::readFileControl({ "x", uuid }, &code, &named));
        // A code that is no number still reads successfully and is reported as -1, so callers must
        // check the code as well as the result.
        QCOMPARE(code, -1);
    }

    void hostileNamesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept");
        QTest::newRow("up") << "../x" << "x";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        QTest::newRow("sub-folder") << "a/b" << "b";
        // Backslashes count as separators on every platform, since the peer may run another
        // system.
        QTest::newRow("backslashes") << "..\\..\\y.txt" << "y.txt";
        QTest::newRow("dots") << ".." << "file";
        QTest::newRow("empty") << "" << "file";
        QTest::newRow("trailing slash") << "a/" << "file";
        QTest::newRow("plain") << "报告 1.pdf" << "报告 1.pdf";
    }

    void hostileNamesStayInTheirFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        QTemporaryDir folder;
        QCOMPARE(MediaMsgContent::confinedName(name), kept);
        const QString path = MediaMsgContent::pathInFolder(folder.path(), name);
        QVERIFY2(MediaMsgContent::isInside(folder.path(), path), qPrintable(path));
        const QString cached = MediaMsgContent::cachePath(folder.path(), "{0a1b2c3d-0000-4000-8000-00000000abcd}", name);
        QVERIFY(MediaMsgContent::isInside(folder.path(), cached));
        // The cache name is the uuid without braces, an underscore and the confined name, so
        // "../x" ends in "_x".
        QCOMPARE(QFileInfo(cached).fileName(), "0a1b2c3d-0000-4000-8000-00000000abcd_" + kept);
    }

    void twoMediaOfOneNameGetTwoCacheFiles()
    {
        QTemporaryDir folder;
        const QString one = MediaMsgContent::cachePath(folder.path(), QUuid::createUuid().toString(), "voice");
        const QString two = MediaMsgContent::cachePath(folder.path(), QUuid::createUuid().toString(), "voice");
        // Both media are called "voice"; the uuid alone keeps the second from overwriting the
        // first.
        QVERIFY(one != two);
    }

    void insideFollowsLinksAndDots()
    {
        QTemporaryDir folder;
        QTemporaryDir outside;
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        // Makes "out" in the folder a link to the outside folder, so a path that looks as if it
        // lay inside really leads out.
        QVERIFY(QFile::link(outside.path(), folder.path() + "/out"));
        // The file does not exist yet. A path must be judged before anything is written to it.
        QVERIFY(MediaMsgContent::isInside(folder.path(), folder.path() + "/sub/new.txt"));
        // The first ".." returns to the folder and the second leaves it.
        QVERIFY(!MediaMsgContent::isInside(folder.path(), folder.path() + "/sub/../../x"));
        QVERIFY(!MediaMsgContent::isInside(folder.path(), folder.path() + "/out/x"));
        // The folder does not count as lying inside itself.
        QVERIFY(!MediaMsgContent::isInside(folder.path(), folder.path()));
        QVERIFY(!MediaMsgContent::isInside(folder.path(), "/etc/passwd"));
        QVERIFY(!MediaMsgContent::isInside(QString(), folder.path() + "/x"));
    }
};

EK_TEST_GUILESS_MAIN(TestMediaMsgContent)
#include "tst_mediamsgcontent.moc"
