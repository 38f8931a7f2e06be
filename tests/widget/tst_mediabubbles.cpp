/*
 * Builds message bubbles directly from a content map, a direction and a status, then compares what
 * they show and which signals they send with expected values. mediaData packs that input, while
 * shownLinks and stateLabel read the result back from the child widgets. Qt Test runs each slot
 * once for every row that the slot of the same name ending in _data has filled in. The slots share
 * one temporary folder, so the files they write there need different names. The clip test also
 * redirects the static audio output to a local buffer and has to undo that before it returns.
 */
#include "caudiodevices.h"
#include "desktopcatcher.h"
#include "ekaudiotools.h"
#include "ektestgui.h"
#include "hyperlinklabel.h"
#include "recordcontentaudio.h"
#include "recordcontentaudiohistory.h"
#include "recordcontentfile.h"
#include "recordcontentpicture.h"
#include "shellstartup.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The kind comes as a plain int so that table rows can hold it, and is cast here. Fields not set
// below keep the defaults of RECORDCONTENTDATA. An empty map stands for a message without an
// attachment.
RECORDCONTENTDATA mediaData(const QVariantMap &content, bool send, RCORD_STATUS status, int kind = WIDGET_ONE_TO_ONE)
{
    RECORDCONTENTDATA data;
    data.content = content;
    data.send = send;
    data.widgetType = static_cast<WIDGET_TYPE>(kind);
    data.status = status;
    return data;
}

// The result follows the fixed order of the names in the loop, not the order on screen, so
// expected lists must be written in that order. A link that was not created and one that is hidden
// are both left out.
QStringList shownLinks(const QWidget &bubble)
{
    QStringList shown;
    for (const char *name : { "openLink", "openFolderLink", "repeatLink", "continueSendLink", "continueReceiveLink" }) {
        auto *link = bubble.findChild<HyperLinkLabel *>(QLatin1String(name));
        // isVisibleTo asks whether the link would show if the bubble did, so the bubble itself
        // need not be on screen.
        if (link && link->isVisibleTo(&bubble))
            shown << QLatin1String(name);
    }
    return shown;
}

// Searches by the "role" property because the label's object name changes with the state: the
// success states give it a name of their own. Returns null if no label has the role, so callers
// check before use.
QLabel *stateLabel(const QWidget &bubble)
{
    for (QLabel *label : bubble.findChildren<QLabel *>()) {
        if (label->property("role").toString() == QLatin1String("state"))
            return label;
    }
    return nullptr;
}

// A voice clip of that many 10-byte frames of silence.
QString writeClip(const QString &path, int frames)
{
    QFile file(path);
    // An empty string tells the caller that the file could not be opened.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Four bytes stand before the frames, so a clip of 300 frames is 4 + 300 * 10 = 3004 bytes
    // long. The QFile closes when the function returns, which writes everything out before a
    // bubble reads the path.
    file.write(QByteArray::fromHex("00000001"));
    file.write(QByteArray(frames * 10, '\0'));
    return path;
}

} // namespace

// The voice-clip, file and picture bubbles by their data, without a conversation.
class TestMediaBubbles : public QObject
{
    Q_OBJECT

private:
    // Removed with all its files when the test object goes. Sub-tests keep apart by name, such as
    // pictures/, p1000x500.png, source.png, a and b.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Bubbles and expected values both load pictures from ":/qml/..." paths, so this has to
        // run before the first bubble is built.
        ShellStartup::registerResources();
    }

    // State, transfer type and direction together choose the text: state 24 with type 0 reads as
    // sent when own and as received when not. The progress is a fraction from 0 to 1 and decides
    // whether a transfer can be continued. An empty repeat column means that the link's text is
    // not checked.
    void fileBubbleStatesAndLinks_data()
    {
        QTest::addColumn<int>("filestate");
        QTest::addColumn<int>("filetrantype");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("repeat");
        const QStringList openBoth { "openLink", "openFolderLink" };
        // The online column is true just for states 0 and 1 of transfer type 2; the two rows with
        // state 24 expect the icon hidden.
        QTest::newRow("offline sent") << 0 << 2 << 0.0 << true << 0 << "离线发送文件成功" << true << openBoth << "";
        QTest::newRow("offline received") << 1 << 2 << 1.0 << false << 0 << "离线接收文件成功" << true << openBoth << "";
        QTest::newRow("own direct 24") << 24 << 0 << 1.0 << true << 0 << "在线发送文件成功" << false << openBoth << "";
        QTest::newRow("received direct 24") << 24 << 0 << 1.0 << false << 0 << "在线接收文件成功" << false << openBoth << "";
        QTest::newRow("not finished") << -1 << 2 << 0.0 << false << 0 << "" << false << openBoth << "";
        // A receive that failed at 0.5 can be continued or started again, but there is no openLink
        // for the incomplete file; the folder can still be opened.
        QTest::newRow("offline receive failed, half") << 6 << 2 << 0.5 << false << 0 << "离线接收文件失败" << false
                                                      << QStringList { "openFolderLink", "repeatLink", "continueReceiveLink" }
                                                      << "重新接收";
        // The same failure at progress 0.0 has nothing to continue from, so continueReceiveLink is
        // gone and repeatLink stays.
        QTest::newRow("offline receive failed, nothing") << 6 << 2 << 0.0 << false << 0 << "离线接收文件失败" << false
                                                         << QStringList { "openFolderLink", "repeatLink" } << "重新接收";
        QTest::newRow("own offline cancelled, resumable") << 2 << 2 << 0.4 << true << 0 << "取消离线发送文件" << false
                                                          << QStringList { "openLink", "openFolderLink", "repeatLink", "continueSendLink" }
                                                          << "重新发送";
        // Kind 1 gets no continueSendLink even at progress 0.3. Its repeatLink carries the text
        // for resuming instead, where the kind 0 row above, at 0.4, has separate links for
        // repeating and continuing.
        QTest::newRow("own circle timeout, resumable") << 4 << 2 << 0.3 << true << 1 << "服务器超时，请检查网络是否异常"
                                                       << false << QStringList { "openLink", "openFolderLink", "repeatLink" }
                                                       << "续传";
        QTest::newRow("direct send failed") << 5 << 0 << 0.0 << true << 0 << "在线发送文件失败" << false
                                            << QStringList { "openLink", "openFolderLink", "repeatLink" } << "重新发送";
        QTest::newRow("direct receive cancelled") << 3 << 0 << 0.0 << false << 0 << "已取消在线接收文件" << false
                                                  << QStringList { "openFolderLink" } << "";
        QTest::newRow("peer cancelled offline") << 7 << 2 << 0.0 << false << 0 << "对方取消发送文件" << false << openBoth << "";
        // States 26 and -1 have no text of their own. The state label must exist all the same, as
        // the test looks it up for every row.
        QTest::newRow("switched, no text") << 26 << 2 << 0.0 << false << 0 << "" << false << openBoth << "";
    }

    void fileBubbleStatesAndLinks()
    {
        QFETCH(int, filestate);
        QFETCH(int, filetrantype);
        QFETCH(double, progress);
        QFETCH(bool, own);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, online);
        QFETCH(QStringList, links);
        QFETCH(QString, repeat);
        const QVariantMap content { { "suffix", "pdf" }, { "localname", "<b>报告</b>.pdf" }, { "totalsize", "1.2M" },
            { "filestate", filestate }, { "filetrantype", filetrantype }, { "progress", progress },
            { "filepath", "file:///tmp/x/报告.pdf" } };
        RecordContentFile bubble(mediaData(content, own, RCORD_SENT, kind));
        // The size is fixed: neither a long state text nor a fourth link may make the bubble grow.
        QCOMPARE(bubble.size(), QSize(300, 100));
        QCOMPARE(bubble.getFileStateDescribe(), text);
        QLabel *state = stateLabel(bubble);
        QVERIFY(state);
        // The whole reason is readable: shown whole, or cut with the whole as its tool tip; beside
        // the links, not under them.
        bubble.grab();
        // The grab above has laid out and painted the bubble, so text and width are final here.
        // Both conditions are needed: a label that holds the full text but is too narrow for it
        // counts as cut, and then the tool tip must carry the text. An empty text has width 0 and
        // counts as whole.
        const bool whole = state->text() == text && state->fontMetrics().horizontalAdvance(text) <= state->width();
        QVERIFY2(whole || EkTest::shownToolTip(state->toolTip()) == text, qPrintable(state->text() + " / " + state->toolTip()));
        for (auto *link : bubble.findChildren<HyperLinkLabel *>()) {
            // Links that begin below the label's bottom edge cannot overlap it, so just those
            // higher up are compared.
            if (link->isVisibleTo(&bubble) && link->geometry().top() < state->geometry().bottom())
                QVERIFY2(!link->geometry().intersects(state->geometry()), qPrintable(link->objectName()));
        }
        // Checked in both directions: a success text must have this object name, and a failed,
        // cancelled or empty state must not.
        QCOMPARE(state->objectName() == "12-color6-label", text.contains("成功"));
        QCOMPARE(bubble.findChild<QLabel *>("onlineIcon")->isVisibleTo(&bubble), online);
        QCOMPARE(shownLinks(bubble), links);
        // Looked up again by name, since the list from shownLinks holds names and not widgets. The
        // text is tested with contains, so mark-up around the words does not matter.
        auto *repeatLink = bubble.findChild<HyperLinkLabel *>("repeatLink");
        if (!repeat.isEmpty())
            QCOMPARE(repeatLink->text().contains(repeat), true);
    }

    void fileLinksAskForTheirActions()
    {
        // State 6 with type 2, not own, at progress 0.5 is the combination from the table above
        // that shows both repeatLink and continueReceiveLink, so both can be clicked here.
        const QVariantMap content { { "suffix", "bin" }, { "localname", "a.bin" }, { "totalsize", "1KB" }, { "filestate", 6 },
            { "filetrantype", 2 }, { "progress", 0.5 }, { "filepath", "file:///tmp/a.bin" } };
        RecordContentFile bubble(mediaData(content, false, RCORD_SENT));
        QSignalSpy again(&bubble, &RecordContentBase::sigReceiveMsg);
        QSignalSpy resume(&bubble, &RecordContentBase::sigContinueReceiveFile);
        QTest::mouseClick(bubble.findChild<HyperLinkLabel *>("repeatLink"), Qt::LeftButton);
        QTest::mouseClick(bubble.findChild<HyperLinkLabel *>("continueReceiveLink"), Qt::LeftButton);
        // One signal from each link: a click on one must not also set off the action of the other.
        QCOMPARE(again.size(), 1);
        QCOMPARE(resume.size(), 1);
        // The resume signal hands on the file path as its first argument, still in the URL form
        // the content holds.
        QCOMPARE(resume.first().first().toString(), QString("file:///tmp/a.bin"));
        // Without an attachment the bubble is an empty frame.
        RecordContentFile empty(mediaData(QVariantMap(), true, RCORD_SENT));
        QCOMPARE(empty.size(), QSize(300, 100));
        QVERIFY(shownLinks(empty).isEmpty());
    }

    // A file bubble's picture: a received or sent folder shows the folder, a file its kind.
    void fileBubblePicture_data()
    {
        QTest::addColumn<QString>("entry"); // created in the test's folder: "dir/" a folder
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("picture");
        QTest::newRow("folder") << "资料/" << "" << ":/qml/ekvo/images/icon-folder.png";
        // What follows the dot in "v1.2" looks like the suffix "2", but the folder on disk must
        // win over it.
        QTest::newRow("folder with a dot") << "v1.2/" << "2" << ":/qml/ekvo/images/icon-folder.png";
        QTest::newRow("file without suffix") << "README" << "" << ":/qml/ekvo/images/icon-unknown.png";
        QTest::newRow("pdf") << "报告.pdf" << "pdf" << ":/qml/ekvo/images/icon-pdf.png";
        // An empty entry creates nothing, and the path then points to a file that does not exist.
        // With no folder to find and no suffix to go by, the unknown picture is expected.
        QTest::newRow("not received yet") << "" << "" << ":/qml/ekvo/images/icon-unknown.png";
    }

    void fileBubblePicture()
    {
        QFETCH(QString, entry);
        QFETCH(QString, suffix);
        QFETCH(QString, picture);
        // Keeps the slash at the end of a folder entry, which the branches below use to tell a
        // folder from a file.
        QString path = m_dir.filePath("pictures/" + entry);
        if (entry.endsWith('/'))
            QVERIFY(QDir().mkpath(path));
        else if (!entry.isEmpty())
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()) && QFile(path).open(QIODevice::WriteOnly));
        else
            path = m_dir.filePath("pictures/missing");
        // cleanPath drops the slash at the end: "pictures/v1.2/" becomes "pictures/v1.2". Without
        // it fileName() would be empty for a folder.
        const QVariantMap content { { "suffix", suffix }, { "localname", QFileInfo(QDir::cleanPath(path)).fileName() },
            { "totalsize", "1KB" }, { "filestate", 0 }, { "filetrantype", 2 }, { "progress", 1.0 },
            { "filepath", QUrl::fromLocalFile(QDir::cleanPath(path)).toString() } };
        RecordContentFile bubble(mediaData(content, false, RCORD_SENT));
        auto *icon = bubble.findChild<QLabel *>("typeIcon");
        QVERIFY(icon);
        // Compared as images, pixel by pixel, because two pixmaps loaded apart are different
        // objects. The label must therefore show the picture unscaled.
        QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(), QPixmap(picture).toImage());
    }

    // "打开" hands the received file to the desktop opener: exactly that file, and one the desktop
    // would run only after a yes.
    void openLinkAsksBeforeAFileThatWouldRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("runs");
        // The same text is written under two names below, which shows that the content decides as
        // well as the suffix.
        const QByteArray entry("[Desktop Entry]\nExec=sh -c x\n");
        // In a URL "#" starts the fragment. fromLocalFile encodes it, and the path that reaches
        // the opener must come back with the "#2.pdf" still in it.
        QTest::newRow("hash in the name") << "报告#2.pdf" << QByteArray("%PDF-1.4\n") << false;
        QTest::newRow("desktop entry") << "报告.pdf.desktop" << entry << true;
        // Neither suffix nor name gives this one away, so the bubble has to look into the file
        // before opening it.
        QTest::newRow("desktop entry named as a document") << "报告.pdf" << entry << true;
        QTest::newRow("script") << "install.sh" << QByteArray("#!/bin/sh\n") << true;
    }

    void openLinkAsksBeforeAFileThatWouldRun()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(bool, runs);
        const QString path = m_dir.path() + '/' + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closed before the click, so that the text is on disk when the bubble looks at the file.
        file.close();
        const QVariantMap content { { "suffix", QFileInfo(name).suffix() }, { "localname", name },
            { "totalsize", "1KB" }, { "filestate", 1 }, { "filetrantype", 2 }, { "progress", 1.0 },
            { "filepath", QUrl::fromLocalFile(path).toString() } };
        RecordContentFile bubble(mediaData(content, false, RCORD_SENT));
        // Has to exist before the click, as it records both the questions asked and the files
        // opened.
        DesktopCatcher desktop;
        QTest::mouseClick(bubble.findChild<HyperLinkLabel *>("openLink"), Qt::LeftButton);
        // A file that would run leads to one question with its name and, without a yes, to no
        // opening. Any other file is opened once without a question.
        QCOMPARE(desktop.asked, runs ? QStringList { name } : QStringList());
        QCOMPARE(desktop.opened().size(), runs ? 0 : 1);
        if (!runs)
            QCOMPARE(desktop.opened().first().toLocalFile(), path);
    }

    void pictureSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        // Wider than 280, so the picture is scaled to that width with its proportions kept: 500 *
        // 280 / 1000 = 140.
        QTest::newRow("wide") << QSize(1000, 500) << QSize(280, 140);
        // The width alone is limited. At 279 it stays as it is, and the height of 500 is not cut
        // down either.
        QTest::newRow("279 wide") << QSize(279, 500) << QSize(279, 500);
        QTest::newRow("280 wide") << QSize(280, 100) << QSize(280, 100);
        // 1 * 280 / 300 is less than one and is cut down to 0, so the label may have no height at
        // all.
        QTest::newRow("one line") << QSize(300, 1) << QSize(280, 0);
    }

    void pictureSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        // First the calculation alone, then the same size through a real file and a bubble, so a
        // mistake in either shows separately.
        QCOMPARE(RecordContentPicture::shownSize(picture), shown);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // The size is part of the name, so a row cannot pick up the picture that an earlier row
        // left in the shared folder.
        const QString path = m_dir.filePath(QString("p%1x%2.png").arg(picture.width()).arg(picture.height()));
        QVERIFY(image.save(path));
        const QVariantMap content { { "id", 1 }, { "filepath", QUrl::fromLocalFile(path).toString() }, { "filestate", 1 },
            { "progress", 1 }, { "localname", "p.png" } };
        RecordContentPicture bubble(mediaData(content, false, RCORD_SENT));
        QCOMPARE(bubble.pictureLabel()->size(), shown);
        // The bubble adds nothing to the picture's height, which makes it 0 for the one-line
        // picture.
        QCOMPARE(bubble.height(), shown.height());
        QVERIFY(!bubble.placeholder()->isVisibleTo(&bubble));
    }

    // A progress up to 1 is taken as a fraction and multiplied by 100, while a greater one is
    // taken as a percentage already: 42.0 stays "42" and 1.5 stays "1.5". The number is written
    // with six significant digits, so 0.333333333 becomes "33.3333".
    void pictureProgress_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 0.5 << "50";
        QTest::newRow("whole") << 1.0 << "100";
        QTest::newRow("percent") << 42.0 << "42";
        QTest::newRow("above one") << 1.5 << "1.5";
        QTest::newRow("third") << 0.333333333 << "33.3333";
    }

    void pictureProgress()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        // The file does not exist and the state is -1, so the placeholder with the percentage has
        // to stand where the picture would be.
        const QVariantMap content { { "id", 1 }, { "filepath", "file:///nowhere.png" }, { "filestate", -1 },
            { "progress", progress } };
        RecordContentPicture bubble(mediaData(content, false, RCORD_SENT));
        QCOMPARE(bubble.percentLabel()->text(), text);
        QVERIFY(bubble.placeholder()->isVisibleTo(&bubble));
        QVERIFY(!bubble.pictureLabel()->isVisibleTo(&bubble));
    }

    void failedReceivedPictureOffersRetry()
    {
        // The same content goes into two bubbles that differ just in their status, so whatever
        // differs between them comes from RCORD_FAILED.
        const QVariantMap content { { "id", 1 }, { "filepath", "file:///nowhere.png" }, { "filestate", 3 } };
        RecordContentPicture shown(mediaData(content, false, RCORD_SENT));
        QCOMPARE(shown.pictureLabel()->size(), QPixmap(":/qml/ekvo/images/image-failed.png").size());
        // link() is null as long as no retry is offered, so code that uses it must check first.
        QVERIFY(!shown.link());

        RecordContentPicture failed(mediaData(content, false, RCORD_FAILED));
        QVERIFY(failed.link());
        QVERIFY(failed.link()->isVisibleTo(&failed));
        QVERIFY(!failed.placeholder()->isVisibleTo(&failed));
        QCOMPARE(failed.height(), 90);
        // Both signals write into one list, so a single comparison shows that the receive was
        // asked for once and that no delete came with it.
        QStringList order;
        connect(&failed, &RecordContentBase::sigReceiveMsg, this, [&order] { order << "receive"; });
        connect(&failed, &RecordContentBase::sigDelete, this, [&order] { order << "delete"; });
        QTest::mouseClick(failed.link(), Qt::LeftButton);
        // The picture comes again into its record, which stays.
        QCOMPARE(order, QStringList({ "receive" }));
        // An empty received picture waits at 0.
        RecordContentPicture empty(mediaData(QVariantMap(), false, RCORD_SENT));
        // The map has no progress entry, which counts as 0 and not as an error.
        QCOMPARE(empty.percentLabel()->text(), QString("0"));
    }

    void saveAsCopyKeepsTheSource()
    {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString source = m_dir.filePath("source.png");
        QVERIFY(image.save(source));
        // Read before the first copy, so that the sizes below are compared with the untouched
        // picture. A copy onto itself that emptied the file first would leave 0 bytes.
        const QByteArray bytes = [&] { QFile f(source); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // Onto itself: nothing is lost.
        QVERIFY(RecordContentPicture::copyPicture(source, source));
        QCOMPARE(QFileInfo(source).size(), qint64(bytes.size()));
        // Onto another file: replaced by the picture.
        const QString target = m_dir.filePath("target.png");
        // The three bytes written here differ in size from the picture, so the comparison after
        // the copy shows a real replacement.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(RecordContentPicture::copyPicture(source, target));
        QCOMPARE(QFileInfo(target).size(), qint64(bytes.size()));
        // A source that is gone leaves the target as it was.
        QVERIFY(!RecordContentPicture::copyPicture(m_dir.filePath("gone.png"), target));
        // The target still has the size of the earlier copy. An implementation that removed the
        // target before finding the source missing would fail here.
        QCOMPARE(QFileInfo(target).size(), qint64(bytes.size()));
    }

    // The picture of a playing clip is animated, the loudspeaker's waves coming and going, in the
    // conversation's bubbles and the history page's, own and received.
    void playingPictureIsAnimated_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("history");
        QTest::newRow("own") << true << false;
        QTest::newRow("received") << false << false;
        QTest::newRow("own, history") << true << true;
        QTest::newRow("received, history") << false << true;
    }
    void playingPictureIsAnimated()
    {
        QFETCH(bool, own);
        QFETCH(bool, history);
        // The file is not created, because this test does not start the playback and just looks at
        // the animation the bubble has ready.
        const RECORDCONTENTDATA data = mediaData({ { "second", 2 }, { "filepath", m_dir.filePath("clip") } }, own, RCORD_SENT);
        // The cast gives both branches of the conditional one type. The test needs nothing but the
        // child labels, so QWidget is enough for either class.
        std::unique_ptr<QWidget> bubble(history ? static_cast<QWidget *>(new RecordContentAudioHistory(data))
                                                : new RecordContentAudio(data));
        // Stays null if no label has a movie, which the check after the loop catches before
        // anything is read from it.
        QMovie *movie = nullptr;
        for (QLabel *label : bubble->findChildren<QLabel *>())
            movie = label->movie() ? label->movie() : movie;
        QVERIFY(movie && movie->isValid());
        QCOMPARE(movie->frameCount(), 3);
        // Each frame sends one wave more than the one before.
        const auto opaque = [](const QImage &frame) {
            // Counts pixels that are not fully transparent; each comparison adds 1 or 0.
            int pixels = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    pixels += qAlpha(frame.pixel(x, y)) > 0;
            return pixels;
        };
        // Steps through the frames by hand instead of starting the movie, so the result does not
        // depend on timing.
        QVERIFY(movie->jumpToFrame(0));
        QCOMPARE(movie->currentImage().size(), QSize(18, 18));
        int before = opaque(movie->currentImage());
        QVERIFY(before > 0);
        for (int frame = 1; frame < 3; ++frame) {
            // Frames 1 and 2 must each have strictly more visible pixels than the frame before,
            // which is how an added wave is recognised.
            QVERIFY(movie->jumpToNextFrame());
            const int now = opaque(movie->currentImage());
            QVERIFY2(now > before, qPrintable(QString("frame %1: %2 after %3").arg(frame).arg(now).arg(before)));
            before = now;
        }
        // Transparent around the loudspeaker, whatever bubble it stands on.
        QCOMPARE(qAlpha(movie->currentImage().pixel(own ? 17 : 0, 0)), 0);
    }

    void secondClipResetsTheFirst()
    {
        // A local buffer takes the sound, so the test needs no audio device. It must stay alive
        // for as long as it is set as the output.
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        EKSDK_NAMESPACE::CAudioDevices::setOutput(&sink);
        const QString a = writeClip(m_dir.filePath("a"), 300);
        const QString b = writeClip(m_dir.filePath("b"), 300);
        // The first clip is given by a file URL and the second by a plain path; both forms have to
        // play.
        RecordContentAudio first(mediaData({ { "second", 3 }, { "filepath", QUrl::fromLocalFile(a).toString() } }, false, RCORD_SENT));
        RecordContentAudio second(mediaData({ { "second", 3 }, { "filepath", b } }, true, RCORD_SENT));
        QCOMPARE(first.lengthLabel()->text(), QString("3\""));
        QTest::mouseClick(&first, Qt::LeftButton);
        QVERIFY(first.isPlaying());
        QVERIFY(first.playingLabel()->isVisibleTo(&first));
        QCOMPARE(first.playingLabel()->movie()->state(), QMovie::Running);
        // While a clip plays, the animated label takes the place of the still loudspeaker, and the
        // two swap back when it ends.
        QVERIFY(!first.iconLabel()->isVisibleTo(&first));
        QTest::mouseClick(&second, Qt::LeftButton);
        QVERIFY(second.isPlaying());
        // The first bubble learns of its end through an event that may come after the click has
        // returned, so this waits instead of checking at once.
        QTRY_VERIFY(!first.isPlaying());
        QVERIFY(first.iconLabel()->isVisibleTo(&first));
        // A second click stops it; the finish that follows changes nothing.
        QSignalSpy finished(EKSDK_NAMESPACE::EkAudioTools::getInstance(), &EKSDK_NAMESPACE::EkAudioTools::sigPlayFinish);
        QTest::mouseClick(&second, Qt::LeftButton);
        // The bubble leaves the playing state in the click itself, before the finish signal. The
        // same check is made again after the signal, which must not start it anew.
        QVERIFY(!second.isPlaying());
        QTRY_VERIFY(finished.size() >= 1);
        QVERIFY(!second.isPlaying());
        QVERIFY(second.iconLabel()->isVisibleTo(&second));
        // A file that is no clip: the warning, nothing plays.
        RecordContentAudio broken(mediaData({ { "second", 1 }, { "filepath", m_dir.filePath("none") } }, false, RCORD_SENT));
        // The spy is set up before the click, so a warning sent during the click is counted.
        QSignalSpy warnings(&broken, &RecordContentBase::sigWarning);
        QTest::mouseClick(&broken, Qt::LeftButton);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first().first().toString(), QString("打开视频文件失败！"));
        QVERIFY(!broken.isPlaying());
        // The buffer is destroyed when this function ends, so the output must stop pointing to it
        // first.
        EKSDK_NAMESPACE::CAudioDevices::setOutput(nullptr);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included
// below, after the definition.
EK_TEST_MAIN(TestMediaBubbles)
#include "tst_mediabubbles.moc"
