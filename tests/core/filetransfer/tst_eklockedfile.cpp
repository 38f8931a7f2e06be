#include "eklockedfile.h"
#include "testscene.h"
#include "ektest.h"
#include "filetransferio.h"
#include "peerprocess.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace EKSDK_NAMESPACE;

// File locks between two processes: this test and a test peer, each with its own opens.
class TestEkLockedFile : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void writeLockKeepsTheOtherProcessWaiting();
    void readLocksAreShared();
    void transferLockSurvivesTheDigestPass();

private:
    bool peerLocks(const QString &path, const QString &mode);
    bool peerUnlocks(const QString &path);

    PeerProcess m_peer;
    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_bytes;
};

void TestEkLockedFile::initTestCase()
{
    QVERIFY2(m_peer.start(), qPrintable(m_peer.errorText()));
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("shared.bin"));
    m_bytes = QByteArray(50000, 's');
}

void TestEkLockedFile::init()
{
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(m_bytes), qint64(m_bytes.size()));
}

void TestEkLockedFile::cleanupTestCase()
{
    if (QTest::currentTestFailed())
        m_peer.dumpLog();
    QVERIFY(m_peer.stop());
}

bool TestEkLockedFile::peerLocks(const QString &path, const QString &mode)
{
    const PeerReply reply = m_peer.invoke(QStringLiteral("PeerLocks.tryLock"), { path, mode });
    return reply.ok() && reply.result.toBool();
}

bool TestEkLockedFile::peerUnlocks(const QString &path)
{
    const PeerReply reply = m_peer.invoke(QStringLiteral("PeerLocks.unlock"), { path });
    return reply.ok() && reply.result.toBool();
}

void TestEkLockedFile::writeLockKeepsTheOtherProcessWaiting()
{
    EkLockedFile mine(m_file);
    QVERIFY(mine.open(QIODevice::ReadWrite));
    QVERIFY(mine.lock(EkLockedFile::WriteLock, false));
    QCOMPARE(mine.lockMode(), EkLockedFile::WriteLock);
    QVERIFY(!peerLocks(m_file, QStringLiteral("write")));
    QVERIFY(!peerLocks(m_file, QStringLiteral("read")));

    // The other writer waits while the lock is held, and gets it when it goes.
    QVERIFY(m_peer.invoke(QStringLiteral("PeerLocks.waitLock"), { m_file, QStringLiteral("write") }).ok());
    QVERIFY(m_peer.invoke(QStringLiteral("peer.ping")).ok());
    QVERIFY(!m_peer.waitForSignal(QStringLiteral("PeerLocks.locked"), {}, 0));
    QVERIFY(mine.unlock());
    QVERIFY(!mine.isLocked());
    QVERIFY(m_peer.waitForSignal(QStringLiteral("PeerLocks.locked")));

    // Now it holds the file: this process is kept out, until it lets go.
    QVERIFY(!mine.lock(EkLockedFile::ReadLock, false));
    QVERIFY(peerUnlocks(m_file));
    QVERIFY(mine.lock(EkLockedFile::ReadLock, false));
}

void TestEkLockedFile::readLocksAreShared()
{
    EkLockedFile mine(m_file);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QVERIFY(mine.lock(EkLockedFile::ReadLock, false));
    QVERIFY(peerLocks(m_file, QStringLiteral("read")));
    QVERIFY(peerUnlocks(m_file));
    QVERIFY(!peerLocks(m_file, QStringLiteral("write")));
    mine.close();
    QVERIFY(!mine.isLocked());
    QVERIFY(peerLocks(m_file, QStringLiteral("write")));
    QVERIFY(peerUnlocks(m_file));
}

// Naming a file by its digest opens it again and closes that open: a classic POSIX lock of the
// process would go with that close. The transfer's lock stays until the transfer lets go.
void TestEkLockedFile::transferLockSurvivesTheDigestPass()
{
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(m_bytes, QCryptographicHash::Md5).toHex());
    FileTransferIO receiving;
    QVERIFY(receiving.initWriteFile(m_file));
    QCOMPARE(receiving.encryptFile(m_file), md5);
    {
        QFile plain(m_file);
        QVERIFY(plain.open(QIODevice::ReadOnly));
    }
    QVERIFY(!peerLocks(m_file, QStringLiteral("read")));
    receiving.closeFile(true);
    QVERIFY(peerLocks(m_file, QStringLiteral("read")));
    QVERIFY(peerUnlocks(m_file));

    FileTransferIO sending;
    QVERIFY(sending.initReadFile(m_file));
    QCOMPARE(sending.getRemoteName(), md5);
    QVERIFY(!peerLocks(m_file, QStringLiteral("write")));
    QVERIFY(peerLocks(m_file, QStringLiteral("read")));
    QVERIFY(peerUnlocks(m_file));
}

EK_TEST_GUILESS_MAIN(TestEkLockedFile)
#include "tst_eklockedfile.moc"
