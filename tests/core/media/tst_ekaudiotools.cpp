/*
 * Tests EkAudioTools, the recorder and player of voice clips, by feeding PCM through a
 * ChunkSource, reading back the file it writes, and playing clip files into a CaptureSink. A clip
 * is a 4-byte header followed by 10-byte G.729A frames, each of which stands for 160 bytes of PCM,
 * and most expected sizes follow from that. The tools object is a single shared instance, so
 * whatever one test leaves recording must be stopped by cleanup() before the next. The end of a
 * playback arrives through the event loop, so tests wait for sigPlayFinish and then drain the
 * queue to catch a second one.
 */
#include "caudiodevices.h"
#include "cg729decoder.h"
#include "ekaudiotools.h"
#include "ektest.h"
#include "ektone.h"
#include "testaudiodevices.h"
#include "voiceclipformat.h"

#include <QAudioDeviceInfo>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace EKSDK_NAMESPACE;

namespace {
const int kSecondBytes = 16000; // 8000 samples of 16 bits

// A file that cannot be opened gives a null array, so a size comparison on the result fails
// without a check of its own.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure, so that no test goes on with half a clip.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs what is queued (a playback's end is a queued call), without waiting for time.
void drainEvents()
{
    // Several passes are made so that a call queued by one of them still gets its turn in a later
    // one.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
} // namespace

// The tests pin the result codes. startRecord() gives 0 when started, 1 when already recording, 2
// without a device and 3 when the file cannot be created. startPlay() gives 0, 2 without a device,
// 3 without a file, and 4 for content that is no acceptable clip.
class TestEkAudioTools : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneSecondRecordsToItsSizeAndPlaysBack();
    void secondStartRecordLeavesTheRecordingAlone();
    void unwritableFileIsRefused();
    void playOutcomes_data();
    void playOutcomes();
    void decodeRefusesBodiesLongerThanAnyClip_data();
    void decodeRefusesBodiesLongerThanAnyClip();
    void replacingAPlayingClipFinishesItOnce();
    void stopPlayWhileIdleStillFinishes();
    void withoutSoundDevicesNothingStarts();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Records the PCM through the recorder, fed in pieces of chunk bytes.
    QByteArray record(const QByteArray &pcm, int chunk);

    // The folder lasts for the whole run, so files of earlier tests are still there; tests that
    // need a file to be absent use a fresh name or remove it first.
    QTemporaryDir m_dir;
    ChunkSource *m_source = nullptr;
    CaptureSink *m_sink = nullptr;
};

// Only the devices are installed; the tools open them when a recording or playback starts.
void TestEkAudioTools::init()
{
    m_source = new ChunkSource(this);
    m_sink = new CaptureSink(this);
    CAudioDevices::setInput(m_source);
    CAudioDevices::setOutput(m_sink);
}

void TestEkAudioTools::cleanup()
{
    // Stopping comes first, while the source still exists, because a test may end with its
    // recording running.
    EkAudioTools::getInstance()->stopRecord();
    CAudioDevices::setInput(nullptr);
    CAudioDevices::setOutput(nullptr);
    delete m_source;
    delete m_sink;
}

QByteArray TestEkAudioTools::record(const QByteArray &pcm, int chunk)
{
    const QString file = path(QStringLiteral("recorded.ekv"));
    EkAudioTools *tools = EkAudioTools::getInstance();
    // A refused start gives an empty result, which then fails the caller's size comparison.
    if (tools->startRecord(file) != 0)
        return QByteArray();
    m_source->feed(pcm, chunk);
    // The file is read only after the recording has stopped and the clip is complete.
    tools->stopRecord();
    return readFile(file);
}

// 160 captured bytes make one 10-byte frame, whatever the read sizes: pieces that are no multiple
// of a frame are carried over, so a second of audio is exactly 100 frames.
void TestEkAudioTools::oneSecondRecordsToItsSizeAndPlaysBack()
{
    const QByteArray tone = EkTone::tone(700, kSecondBytes / 2);
    // Pieces of 250 bytes hold one frame of 160 and leave 90 over, so bytes have to be carried
    // from one read to the next. All 16000 bytes give 100 frames, and with the header 1004 bytes.
    const QByteArray clip = record(tone, 250);
    QCOMPARE(clip.size(), 4 + 100 * 10);
    QCOMPARE(clip.left(4), QByteArray::fromHex("00000001"));
    QCOMPARE(m_source->isOpen(), false); // the recorder closed the source it opened

    // The same audio in one piece codes to the same file.
    QCOMPARE(record(tone, kSecondBytes), clip);

    const QString file = path(QStringLiteral("recorded.ekv"));
    EkAudioTools *tools = EkAudioTools::getInstance();
    QSignalSpy finished(tools, &EkAudioTools::sigPlayFinish);
    QCOMPARE(tools->startPlay(file), 0);
    QVERIFY(finished.wait(2000));
    QCOMPARE(m_sink->captured.size(), kSecondBytes);
    // The first fifth of a second is left out, as the codec needs some frames to settle on the
    // tone. The coding is lossy, so the pitch is compared within 15 Hz and not the samples.
    const QByteArray settled = m_sink->captured.mid(kSecondBytes / 5);
    QVERIFY2(std::abs(EkTone::dominantFrequency(settled) - 700) <= 15,
             qPrintable(QString::number(EkTone::dominantFrequency(settled))));
    // A second finish signal still in the queue would be delivered here and counted.
    drainEvents();
    QCOMPARE(finished.count(), 1);
}

void TestEkAudioTools::secondStartRecordLeavesTheRecordingAlone()
{
    EkAudioTools *tools = EkAudioTools::getInstance();
    const QString first = path(QStringLiteral("first.ekv"));
    const QString second = path(QStringLiteral("second.ekv"));
    QCOMPARE(tools->startRecord(first), 0);
    m_source->feed(EkTone::tone(500, 800)); // 10 frames
    QCOMPARE(tools->startRecord(second), 1);
    // The refusal must come before the second file is created.
    QVERIFY(!QFile::exists(second));
    m_source->feed(EkTone::tone(500, 800));
    tools->stopRecord();
    // Both feeds of 800 samples are 1600 bytes, 10 frames each, and both belong to the first file:
    // 4 + 200 bytes.
    QCOMPARE(readFile(first).size(), 4 + 20 * 10);
}

void TestEkAudioTools::unwritableFileIsRefused()
{
    EkAudioTools *tools = EkAudioTools::getInstance();
    // The missing folder makes the file impossible to create, whatever rights the user has.
    QCOMPARE(tools->startRecord(path(QStringLiteral("no-such-folder/clip.ekv"))), 3);
    // Nothing is left recording: the next clip starts.
    QCOMPARE(tools->startRecord(path(QStringLiteral("next.ekv"))), 0);
}

void TestEkAudioTools::playOutcomes_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("playedBytes");
    QTest::addColumn<int>("finishes");

    // 500 bytes, 50 frames. The values need not come from an encoder, since only the decoded size
    // is compared.
    QByteArray body;
    for (int i = 0; i < 50 * 10; ++i)
        body.append(char((i * 29) & 0xff));
    QTest::newRow("no file") << QByteArray() << 3 << 0 << 0;
    // The header's four bytes in reverse order, followed by a good body: the header alone decides
    // the refusal.
    QTest::newRow("not a clip") << QByteArray::fromHex("01000000") + body << 4 << 0 << 0;
    QTest::newRow("too short for a header") << QByteArray::fromHex("0000") << 4 << 0 << 0;
    // A clip without a whole frame is valid: nothing is played, but the finish is still reported.
    // In every row a result of 0 goes with one finish and any other with none.
    QTest::newRow("header only") << VoiceClipFormat::header() << 0 << 0 << 1;
    QTest::newRow("header and a partial frame") << VoiceClipFormat::header() + body.left(7) << 0 << 0 << 1;
    QTest::newRow("50 frames") << VoiceClipFormat::header() + body << 0 << 50 * 160 << 1;
    // The 6 bytes of the cut frame are dropped, so 50 * 160 = 8000 bytes are played, as in the row
    // before.
    QTest::newRow("50 frames and a cut one") << VoiceClipFormat::header() + body + body.left(6) << 0 << 50 * 160 << 1;
    const int longest = int(VoiceClipFormat::MaxBodySize);
    QTest::newRow("one frame longer than any clip")
        << VoiceClipFormat::header() + QByteArray(longest + 10, '\x11') << 4 << 0 << 0;
}

// A body whose decoded size overflowed int made the decoder write past its buffer: such a body,
// and any longer than the longest recording, is refused before anything is allocated.
void TestEkAudioTools::decodeRefusesBodiesLongerThanAnyClip_data()
{
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<qint64>("pcmSize");
    QTest::newRow("empty") << qint64(0) << qint64(0);
    // Ten bytes become 160, a factor of 16. The limit itself is still accepted, and one byte more
    // is refused; -1 stands for a null result.
    QTest::newRow("the longest clip") << qint64(VoiceClipFormat::MaxBodySize) << VoiceClipFormat::MaxBodySize * 16;
    QTest::newRow("a byte more") << qint64(VoiceClipFormat::MaxBodySize + 1) << qint64(-1);
    // 134217730 / 10 = 13421773 frames, and times 160 that is 2147483680, which is 33 more than
    // the largest int.
    QTest::newRow("frames * 160 past int") << qint64(134217730) << qint64(-1);
}

void TestEkAudioTools::decodeRefusesBodiesLongerThanAnyClip()
{
    QFETCH(qint64, bodySize);
    QFETCH(qint64, pcmSize);
    const QByteArray body(int(bodySize), '\x5a');
    CG729Decoder decoder;
    decoder.initDecoder();
    const QByteArray pcm = VoiceClipFormat::decode(body, decoder);
    // Null and empty are different answers: a refused body gives a null array, an empty body one
    // that is empty but not null.
    QCOMPARE(pcm.isNull(), pcmSize < 0);
    QCOMPARE(qint64(pcm.size()), qMax<qint64>(pcmSize, 0));
}

void TestEkAudioTools::playOutcomes()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(int, playedBytes);
    QFETCH(int, finishes);
    const QString file = path(QStringLiteral("play.ekv"));
    // All rows use the same file name, so the clip of the row before has to go, above all for the
    // row without a file.
    QFile::remove(file);
    if (!content.isNull())
        QVERIFY(writeFile(file, content));

    EkAudioTools *tools = EkAudioTools::getInstance();
    QSignalSpy finished(tools, &EkAudioTools::sigPlayFinish);
    QCOMPARE(tools->startPlay(file), result);
    if (finishes > 0)
        QVERIFY(finished.wait(2000));
    // For the refused rows this is the only chance for a stray finish signal to arrive before the
    // count.
    drainEvents();
    QCOMPARE(finished.count(), finishes);
    QCOMPARE(m_sink->captured.size(), playedBytes);
}

void TestEkAudioTools::replacingAPlayingClipFinishesItOnce()
{
    const QString first = path(QStringLiteral("a.ekv"));
    const QString second = path(QStringLiteral("b.ekv"));
    QVERIFY(writeFile(first, VoiceClipFormat::header() + QByteArray(20 * 10, '\x11')));
    QVERIFY(writeFile(second, VoiceClipFormat::header() + QByteArray(30 * 10, '\x22')));
    EkAudioTools *tools = EkAudioTools::getInstance();
    QSignalSpy finished(tools, &EkAudioTools::sigPlayFinish);
    QCOMPARE(tools->startPlay(first), 0);
    QCOMPARE(tools->startPlay(second), 0);
    // No event loop has run since the first startPlay(), so this signal was emitted inside the
    // second call.
    QCOMPARE(finished.count(), 1); // the first one, replaced
    QVERIFY(finished.wait(2000));
    // The first clip's own queued end may still be waiting; it must not be reported as a third
    // finish.
    drainEvents();
    QCOMPARE(finished.count(), 2);
}

void TestEkAudioTools::stopPlayWhileIdleStillFinishes()
{
    EkAudioTools *tools = EkAudioTools::getInstance();
    QSignalSpy finished(tools, &EkAudioTools::sigPlayFinish);
    tools->stopPlay();
    // The signal comes directly from stopPlay(), without a wait, so a caller may rely on it even
    // if nothing was playing.
    QCOMPARE(finished.count(), 1);
}

void TestEkAudioTools::withoutSoundDevicesNothingStarts()
{
    if (!QAudioDeviceInfo::defaultInputDevice().isNull() || !QAudioDeviceInfo::defaultOutputDevice().isNull())
        QSKIP("this machine has sound devices");
    CAudioDevices::setInput(nullptr);
    CAudioDevices::setOutput(nullptr);
    const QString file = path(QStringLiteral("clip.ekv"));
    QVERIFY(writeFile(file, VoiceClipFormat::header() + QByteArray(10 * 10, '\x33')));
    EkAudioTools *tools = EkAudioTools::getInstance();
    QSignalSpy finished(tools, &EkAudioTools::sigPlayFinish);
    QCOMPARE(tools->startRecord(path(QStringLiteral("new.ekv"))), 2);
    // The clip itself is valid, so the missing device is the only reason for the refusal. A
    // playback that never started reports no finish either.
    QCOMPARE(tools->startPlay(file), 2);
    drainEvents();
    QCOMPARE(finished.count(), 0);
}

EK_TEST_GUILESS_MAIN(TestEkAudioTools)
#include "tst_ekaudiotools.moc"
