/*
 * Drives one conversation from both ends: a peer process uploads files and sends messages through
 * a local server, while widgets of this process are clicked and compared with the database. The
 * tests share one login, one window and one transfer model, set up in initTestCase, so records
 * left by one test are there for the next. An offered file becomes a row of the transfer model
 * and, once accepted, a bubble in the record list; pictures go straight to a bubble. The message's
 * uuid finds all of these. Order counts: the first test expects an empty transfer list, and the
 * last leaves the process off line.
 */
#include "cdatabase.h"
#include "testscene.h"
#include "chatcontrollerwidget.h"
#include "chatwarnwidget.h"
#include "core.h"
#include "ekutils.h"
#include "elidedlabel.h"
#include "ektestgui.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "filetransitemdelegate.h"
#include "filetranswidget.h"
#include "harness.h"
#include "hyperlinklabel.h"
#include "mediamsgcontent.h"
#include "memberchatrecordwidget.h"
#include "msgbaselistmodel.h"
#include "onlinestatcontroller.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "recordcontentfile.h"
#include "recordcontentpicture.h"
#include "recordslist.h"
#include "sdkdatamanager.h"
#include "shellstartup.h"
#include "threadsingleton.h"

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSemaphore>

namespace {

// Given to the server when it starts and used for both log-ins, so the two must not drift apart.
const QString kPassword = QStringLiteral("s3cret-seed");
// A number here, because it goes into the message's JSON as the recipient; the peer's id below is
// a string, because the chat controller and the widgets are asked with strings.
const quint32 kAlice = 10001;
const QString kBob = QStringLiteral("10002");
// A ceiling, not a delay: the waits end as soon as their condition holds, so only a failing run
// takes this long.
const int kWaitMs = 30000;

ChatControllerWidget *chat()
{
    return ChatControllerWidget::getInstance();
}

using ProgramSteps::count;
using ProgramSteps::row;

// Builds what the peer's sendMessage takes, addressed to this process's user. For files and
// pictures the text is the name on the file server, and extra holds the name to show, the size as
// text, the date and the suffix, followed by two codes. The ekid is cast to double because
// QJsonValue has no constructor for an unsigned 32-bit number.
QJsonObject message(int type, const QString &text, const QStringList &extra, const QString &uuid)
{
    return { { "contact", QJsonObject { { "ekid", double(kAlice) }, { "status", 2 } } }, { "uuid", uuid }, { "msg", text },
        { "type", type }, { "sign", 0 }, { "extraList", QJsonArray::fromStringList(extra) } };
}

// Gives 32 lower-case hex digits, the form in which the file server names what it stores, so a
// test can tell the remote name from the bytes alone.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Holds the database worker at what it was given until release(), or until it goes out of scope.
class HeldDatabaseWorker
{
public:
    // Returns at once: the blocking lambda is only queued. Work already queued to the worker runs
    // before it, and work queued later waits behind it until the semaphore is released.
    HeldDatabaseWorker()
    {
        QMetaObject::invokeMethod(worker(), [this] { m_release.acquire(); }, Qt::QueuedConnection);
    }
    // A failed check returns from the test early; without this the worker would stay blocked in
    // acquire() and hold up whatever is queued after it. It also keeps the semaphore alive until
    // the lambda that uses it has ended.
    ~HeldDatabaseWorker() { release(); }

    // Lets the worker run what it holds and waits until it has; what it sent is then delivered.
    void release()
    {
        // An explicit release() is followed by the destructor's, which must then do nothing.
        if (m_released)
            return;
        m_released = true;
        // Has to come before the blocking call below, which would otherwise wait for a worker that
        // is itself waiting for this semaphore.
        m_release.release();
        // An empty call queued behind all the held work: when it returns, that work is done. It
        // must be made from another thread than the worker's, or it would deadlock.
        QMetaObject::invokeMethod(worker(), [] {}, Qt::BlockingQueuedConnection);
        // What the worker sent to objects of this thread is still queued at this point; delivering
        // it here lets the caller check its effects straight away.
        QCoreApplication::sendPostedEvents();
    }

private:
    // The context object of the queued calls: Qt runs them in the thread this object lives in,
    // which is what makes them block and drain that thread and not the caller's.
    static QObject *worker() { return &ThreadSingleton::getInstance()->m_dataBaseThread; }

    QSemaphore m_release;
    bool m_released = false;
};

} // namespace

// The transfer list and the conversation view of a chat pane on a real X server, over the chat
// controller of this process (张伟) while 王芳 sends files and pictures from a test peer.
class TestChatMediaWindow : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;
    QWidget m_window;
    // This and the transfer list are children of m_window, which deletes them.
    RecordsList *m_list = nullptr;
    FileTransWidget *m_transfers = nullptr;

    // A file of 王芳's, put on the file server: its name there (the bytes' md5); empty on a fault.
    QString bobUploads(const QString &name, const QByteArray &bytes)
    {
        const QString source = m_bob->home() + QLatin1Char('/') + name;
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        // Closed before the upload so that the buffered bytes are on disk when the peer's process
        // reads the file.
        file.close();
        return OrgSteps::uploadThroughFileServer(*m_bob, source);
    }

    // Sends through the peer's client and returns the new message's uuid, or an empty string if
    // the call failed. The uuid keeps its braces, and that same string is later looked up as msgid
    // in the database and in both lists.
    QString bobSends(int type, const QString &text, const QStringList &extra)
    {
        const QString uuid = QUuid::createUuid().toString();
        const QString failure = OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { message(type, text, extra, uuid) });
        return failure.isEmpty() ? uuid : QString();
    }

    // 王芳's client offers a file or folder for a direct transfer: once its upload has logged in
    // at the file server, the file message names it as the upload does. The message's uuid.
    QString bobOffersDirectly(const QString &path)
    {
        const QString uuid = QUuid::createUuid().toString();
        const PeerReply upload = m_bob->invoke("EKFileTransferManager.uploadFile", { path, uuid, 0 });
        // Zero covers both a failed call and an upload that was not started; either way there is
        // no signal to wait for.
        const uint id = upload.ok() ? uint(upload.result.toDouble()) : 0;
        const auto loggedIn = id == 0 ? std::nullopt
                                      : m_bob->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                                          [uuid](const QJsonArray &a) {
                                              // Other transfers of the peer raise this signal too,
                                              // and this one raises it for each change, so both
                                              // the uuid and the status have to match.
                                              const QJsonObject item = a.at(0).toObject();
                                              return item.value("strUuid").toString() == uuid && item.value("eStatus").toInt() == 9;
                                          },
                                          kWaitMs);
        if (!loggedIn)
            return QString();
        const QFileInfo info(path);
        const QStringList extra { info.fileName(), "12KB", "2026-12-14", info.isDir() ? QString() : info.suffix(), "0", "0" };
        const QString failure = OrgSteps::callFails(*m_bob, "EkMessage.sendMessage",
            { message(3, loggedIn->at(0).toObject().value("strRemoteName").toString(), extra, uuid) });
        return failure.isEmpty() ? uuid : QString();
    }

    // Null while the row has no widget of this type. The waits call it afresh each time, since a
    // row may be given a new widget as its record changes.
    template <typename Bubble>
    Bubble *bubbleOf(const QString &msgId) const
    {
        return ProgramSteps::bubbleOf<Bubble>(m_list, msgId);
    }

    void screenshot(const QString &step)
    {
        // Lays out pending rows first, so that the scroll range already includes the newest one
        // when the list goes to its bottom.
        m_list->doItemsLayout();
        m_list->scrollToBottom();
        QVERIFY(m_window.grab().save(EkTest::screenshotPath("chatmedia-" + step + ".png")));
    }

    // Null if the list has a delegate of another type. The tests use the result directly, so the
    // list has to be set up by initTestCase first.
    FileTransItemDelegate *delegate() const
    {
        return qobject_cast<FileTransItemDelegate *>(m_transfers->itemDelegate());
    }

    // Clicks where the delegate says the button is, as buttons here are painted and not widgets.
    // Callers repaint the viewport beforehand, so that the rectangle is that of the row's present
    // state. A failed check leaves this helper only; the calling test runs on, already marked as
    // failed.
    void clickButton(int msgid, const QString &text)
    {
        const QRect button = delegate()->buttonRect(msgid, text);
        QVERIFY2(button.isValid(), qPrintable(text));
        QTest::mouseClick(m_transfers->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::useWidgetStyleSheet());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        // B's transfers at real timings too: a silence timer must not run out on a busy machine.
        PeerOptions realTimings;
        realTimings.timingScale = 1;
        m_bob = m_harness.addPeer(realTimings);
        QVERIFY2(m_bob, qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        const int filePort = m_harness.server().port("file");
        EK_CALL(*m_bob, "DataManager.setFileServer", { "127.0.0.1", filePort });
        // Called for its side effect: the controller is created before the log-in, so it is there
        // for whatever the log-in brings.
        chat();
        QCOMPARE(ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword).value("result").toInt(), 0);
        // The peer was told of the file server by a call into its own process; this process has
        // its own settings and needs them as well.
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = quint16(filePort);

        m_window.resize(900, 600);
        m_window.setWindowTitle("王芳");
        auto *layout = new QHBoxLayout(&m_window);
        m_list = new RecordsList(USERDATA { 0, kBob }, &m_window);
        layout->addWidget(m_list, 3);
        m_transfers = new FileTransWidget(&m_window);
        m_transfers->initDelegete(kBob, 0);
        // The tests ask the controller for the model with these same arguments, so the rows they
        // look up are those the widget shows.
        m_transfers->setModel(chat()->fileListModel(kBob, 3));
        m_transfers->setFixedWidth(320);
        layout->addWidget(m_transfers);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        // The two lists stand in a bare window, so the controller's warnings are connected to the
        // record list by hand. The prompt checked in the last test depends on this.
        connect(chat(), &ChatControllerWidget::sigWarning, m_list, &RecordsList::showPromptText);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void offeredFileIsReceivedFromTheTransferList()
    {
        const QByteArray bytes(120000, 'r');
        const QString remote = bobUploads("季度报告 <b>粗体.pdf", bytes);
        QCOMPARE(remote, md5Of(bytes));
        FileListModel *list = chat()->fileListModel(kBob, 3);
        // Set up before the offer is sent, so that a close at any point of the transfer is
        // counted.
        QSignalSpy closed(m_transfers, &FileTransWidget::sigClose);
        // 120,000 bytes divided by 1024 is 117.19, hence the size text. The last extra is "2" here
        // and the row is titled as an offline offer; bobOffersDirectly sends "0" and its rows are
        // titled as online ones.
        const QString uuid = bobSends(3, remote, { "季度报告 <b>粗体.pdf", "117.2KB", "2026-12-14", "pdf", "0", "2" });
        // An exact count, which holds only while no earlier test has left a row in the shared
        // model.
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, kWaitMs);
        // A plain index, not a persistent one: it is good only while the row stays in place, so it
        // is not used after the transfer has ended.
        const QModelIndex index = list->index(0, 0);
        const int msgid = index.data(FileListModel::MsgIdRole).toInt();
        m_transfers->show();
        m_transfers->viewport()->repaint();
        QCOMPARE(delegate()->titleOf(index), QString("离线文件接收请求"));
        QCOMPARE(delegate()->placedButtons(msgid), QStringList({ "取消", "另存为", "接收" }));
        screenshot("offer");

        clickButton(msgid, "接收");
        // The row remembers the click at once, before the download is done, and the next paint
        // then offers nothing but the cancel button.
        QCOMPARE(index.data(FileListModel::ClickBtnRole).toBool(), true);
        m_transfers->viewport()->repaint();
        QCOMPARE(delegate()->placedButtons(msgid), QStringList({ "取消" }));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
        // The list hides itself once its work is done, which is why the later tests call show()
        // before they look at a row.
        QVERIFY(m_transfers->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentFile>(uuid), kWaitMs);
        RecordContentFile *bubble = bubbleOf<RecordContentFile>(uuid);
        QCOMPARE(bubble->getFileStateDescribe(), QString("离线接收文件成功"));
        screenshot("received-file");
    }

    // 王芳 puts 200,000 bytes on the file server and offers them as 80 bytes: the download is
    // refused before a byte is written, and the bubble says why, with nothing to try again.
    void fileLargerThanItsOfferIsRefused()
    {
        const QByteArray bytes(200000, 'x');
        const QString remote = bobUploads("小文件.txt", bytes);
        QCOMPARE(remote, md5Of(bytes));
        FileListModel *list = chat()->fileListModel(kBob, 3);
        const QString uuid = bobSends(3, remote, { "小文件.txt", "80B", "2026-12-14", "txt", "0", "2" });
        QTRY_VERIFY_WITH_TIMEOUT(list->isContainsMessage(uuid), kWaitMs);
        const QModelIndex index = list->modelIndexByUuid(uuid);
        m_transfers->show();
        m_transfers->viewport()->repaint();
        clickButton(index.data(FileListModel::MsgIdRole).toInt(), "接收");
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentFile>(uuid), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            bubbleOf<RecordContentFile>(uuid)->getFileStateDescribe(), QString("文件大小与发送时不符，已拒绝接收"), kWaitMs);
        QCOMPARE(bubbleOf<RecordContentFile>(uuid)->getRepeatType(31, 2), 0);
        // Nothing to open, and the reason is read whole.
        RecordContentFile *bubble = bubbleOf<RecordContentFile>(uuid);
        // A child of a hidden widget is never visible, so without this wait the checks that the
        // links are hidden would pass for the wrong reason.
        QTRY_VERIFY(bubble->isVisible());
        for (const char *link : { "openLink", "openFolderLink", "repeatLink" }) {
            auto *shown = bubble->findChild<QWidget *>(link);
            QVERIFY2(shown && !shown->isVisible(), link);
        }
        ElidedLabel *reason = nullptr;
        for (ElidedLabel *label : bubble->findChildren<ElidedLabel *>()) {
            // The label is found by its dynamic property, as the bubble holds several of this
            // type. Its text() is what is drawn, unlike fullText(), so a match with the whole
            // sentence shows that nothing was cut.
            if (label->property("role").toString() == "state")
                reason = label;
        }
        QVERIFY(reason);
        QTRY_COMPARE(reason->text(), QString("文件大小与发送时不符，已拒绝接收"));
        QVERIFY(reason->toolTip().isEmpty());
        QDir folder(Core::getInstance()->getDefaultDir());
        // The pattern and the Hidden filter also catch a partial download kept under a longer or
        // hidden name, provided it begins with the offered name.
        QVERIFY2(folder.entryList({ "小文件*" }, QDir::Files | QDir::Hidden).isEmpty(),
            qPrintable(folder.entryList().join(", ")));
        screenshot("refused-larger-than-offered");
    }

    // Offers for a direct transfer from 王芳's client: a file goes under its digest, a folder under
    // its own name. The row of each shows its picture from the offer on.
    void offeredRowShowsItsKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("icon");
        QTest::newRow("folder") << "资料" << true << ":/qml/ekvo/images/icon-folder.png";
        QTest::newRow("file without suffix") << "README" << false << ":/qml/ekvo/images/icon-unknown.png";
        QTest::newRow("text file") << "说明.txt" << false << ":/qml/ekvo/images/icon-txt.png";
    }

    void offeredRowShowsItsKind()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, icon);
        const QString path = m_bob->home() + "/offers/" + name;
        // For a folder the path itself is created and gets one file inside; for a file only its
        // parent is, as the path must stay free for the file.
        QVERIFY(QDir().mkpath(folder ? path : QFileInfo(path).path()));
        QFile file(folder ? path + "/甲.txt" : path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(12000, 'd'));
        file.close();
        const QString uuid = bobOffersDirectly(path);
        QVERIFY(!uuid.isEmpty());
        FileListModel *list = chat()->fileListModel(kBob, 3);
        QTRY_VERIFY_WITH_TIMEOUT(list->isContainsMessage(uuid), kWaitMs);
        const QModelIndex offered = list->modelIndexByUuid(uuid);
        m_transfers->show();
        m_transfers->viewport()->repaint();
        QCOMPARE(delegate()->titleOf(offered), QString("在线文件接收请求"));
        QCOMPARE(FileTransItemDelegate::iconOf(offered), icon);
        screenshot("offered-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        // The offer is withdrawn and its row awaited to go, so each data row starts without the
        // one before.
        clickButton(offered.data(FileListModel::MsgIdRole).toInt(), "取消");
        QTRY_VERIFY_WITH_TIMEOUT(!list->isContainsMessage(uuid), kWaitMs);
    }

    // In the first row, U+202E left in place would make the rest read backwards, showing
    // "photopotksed.jpg" for a .desktop file; with it dropped the name reads "photogpj.desktop".
    // U+2028 vanishes without leaving a blank, and sixty blanks become one. In the last row the
    // controls and invisible characters go, while U+3000 and U+00A0 together fold into a single
    // blank.
    void offeredNameShowsAsItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << QString("photo") + QChar(0x202E) + "gpj.desktop" << "photogpj.desktop";
        QTest::newRow("line separator") << QString("report.pdf") + QChar(0x2028) + ".desktop" << "report.pdf.desktop";
        QTest::newRow("run of blanks") << "invoice.pdf" + QString(60, ' ') + ".desktop" << "invoice.pdf .desktop";
        QTest::newRow("C1 controls and invisible characters")
            << QString("a") + QChar(0x0085) + "b" + QChar(0x009B) + "c" + QChar(0x200B) + "d" + QChar(0xFEFF) + "e"
                + QChar(0x2029) + QChar(0x3000) + QChar(0x00A0) + ".txt"
            << "abcde .txt";
    }

    // A name with characters that reorder text, break its line or hide in it shows on one line as
    // it is in the transfer list and the bubble (those characters gone, blanks folded, the name
    // isolated from what is around it), and is saved so.
    void offeredNameShowsAsItIs()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        // The tag makes the bytes, and so the md5 name on the server, different for each data row.
        // The lengths run from 4013 to 4036 bytes, which all read as 3.9KB.
        const QByteArray bytes = QByteArray(4000, 'd') + QTest::currentDataTag();
        // Uploaded under a plain name: the name under test reaches this process through the
        // message alone.
        const QString remote = bobUploads("说明.bin", bytes);
        QCOMPARE(remote, md5Of(bytes));
        FileListModel *list = chat()->fileListModel(kBob, 3);
        const QString uuid = bobSends(3, remote, { name, "3.9KB", "2026-12-14", "desktop", "0", "2" });
        QTRY_VERIFY_WITH_TIMEOUT(list->isContainsMessage(uuid), kWaitMs);
        const QModelIndex index = list->modelIndexByUuid(uuid);
        const int msgid = index.data(FileListModel::MsgIdRole).toInt();
        m_transfers->show();
        m_transfers->viewport()->repaint();
        QCOMPARE(delegate()->nameOf(index), EkTest::isolated(shown));
        screenshot("offer-named-" + QString(QTest::currentDataTag()).replace(' ', '-'));

        clickButton(msgid, "接收");
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentFile>(uuid), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bubbleOf<RecordContentFile>(uuid)->getFileStateDescribe(), QString("离线接收文件成功"), kWaitMs);
        auto *shownName = bubbleOf<RecordContentFile>(uuid)->findChild<ElidedLabel *>("nameLabel");
        QVERIFY(shownName);
        QCOMPARE(shownName->fullText(), EkTest::isolated(shown));
        // The file on disk has the cleaned name without the isolating characters that both labels
        // carry.
        QVERIFY(QFileInfo::exists(QDir(Core::getInstance()->getDefaultDir()).filePath(shown)));
        screenshot("received-named-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    }

    void pictureShowsThumbnailThenFullSize()
    {
        QImage picture(1000, 500, QImage::Format_RGB32);
        picture.fill(QColor(0x2a, 0x7a, 0xb8));
        const QString source = m_bob->home() + "/海边.png";
        QVERIFY(picture.save(source));
        const QString remote = OrgSteps::uploadThroughFileServer(*m_bob, source);
        // The bytes of the PNG are the encoder's, so only the length of an md5 in hex is checked.
        QCOMPARE(remote.size(), 32);
        // The size its message names is the picture's, as a client writes it.
        const QString size = EKSDK_NAMESPACE::EkUtils::getFileSize(QFileInfo(source).size());
        const QString uuid = bobSends(2, remote, { "海边.png", size, "2026-12-14", "png", "0", "2" });
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentPicture>(uuid)
                && bubbleOf<RecordContentPicture>(uuid)->pictureLabel()->isVisibleTo(bubbleOf<RecordContentPicture>(uuid)),
            kWaitMs);
        // 1000 by 500 scaled to a fifth; the full picture below comes to 280 by 140, the same two
        // to one, so the size tells which of the two is shown.
        QCOMPARE(bubbleOf<RecordContentPicture>(uuid)->pictureLabel()->size(), QSize(200, 100));
        screenshot("thumbnail");
        // The controller takes the record's numeric id, not the uuid by which the lists know the
        // message.
        const int id = row("select id from msgrecord where msgid = ?", { uuid }).value("id").toInt();
        chat()->downloadImageFile(id);
        // The bubble may be missing for a moment while the row changes; the invalid QSize then
        // just keeps the wait going.
        QTRY_COMPARE_WITH_TIMEOUT(bubbleOf<RecordContentPicture>(uuid) ? bubbleOf<RecordContentPicture>(uuid)->pictureLabel()->size() : QSize(),
            QSize(280, 140), kWaitMs);
        screenshot("full-picture");
    }

    void retryFetchesAFailedPictureAgain()
    {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(0xd0, 0x60, 0x30));
        const QString source = m_bob->home() + "/late.png";
        QVERIFY(picture.save(source));
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The name the server will give the file is worked out beforehand, so the message can go
        // out ahead of the upload. The later upload is checked to return this very name, or the
        // retry would look for another file.
        const QString remote = md5Of(file.readAll());
        // Announced before it is on the server: the thumbnail cannot be fetched.
        const QString uuid = bobSends(2, remote, { "late.png", "1KB", "2026-12-14", "png", "0", "2" });
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentPicture>(uuid) && bubbleOf<RecordContentPicture>(uuid)->link(), kWaitMs);
        RecordContentPicture *failed = bubbleOf<RecordContentPicture>(uuid);
        QVERIFY(failed->link()->isVisibleTo(failed));
        screenshot("failed-picture");
        QCOMPARE(OrgSteps::uploadThroughFileServer(*m_bob, source), remote);
        m_list->scrollToItem(m_list->item(m_list->rowOfMsgId(uuid)));
        // The retry's work on the database thread may come after the picture is back.
        HeldDatabaseWorker worker;
        // Clicked with the worker already held, so what the retry queues for the database thread
        // cannot run until release(). The state and the picture are therefore awaited first, and
        // the late work is let in afterwards.
        QTest::mouseClick(failed->link(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(row("select filestate from filemsg where imagetype = 1 and msgid = "
                                      "(select id from msgrecord where msgid = ?)", { uuid }).value("filestate").toInt(),
            1, kWaitMs);
        // At 120 by 80 the picture is smaller than the sizes the other one is scaled to, and it is
        // shown unscaled.
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentPicture>(uuid)
                && bubbleOf<RecordContentPicture>(uuid)->pictureLabel()->size() == QSize(120, 80),
            kWaitMs);
        worker.release();
        QVERIFY2(bubbleOf<RecordContentPicture>(uuid), "the picture received again lost its row");
        // A record deleted from its menu gets 2 in this column; 0 means that it is still
        // displayed.
        QCOMPARE(row("select nodesplay from msgrecord where msgid = ?", { uuid }).value("nodesplay").toInt(), 0);
        screenshot("retried-picture");
    }

    void resendOfAFailedFileKeepsTheRecordUnlessItGoes()
    {
        // An own file whose offline sending failed, and whose file is gone.
        const QString uuid = QUuid::createUuid().toString();
        // The record is written straight to the database, with no message sent. Its id comes first
        // because the file's entry below refers to it.
        const int id = chat()->addSendMsgRecord("0123456789abcdef0123456789abcdef", kBob, QUuid(uuid), 3, 3, true, 0);
        QVERIFY(id > 0);
        auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel("filemsg"));
        files->addFileMsg("已删除.txt", "1KB", "2026-12-14", "txt", "file:///nonexistent/已删除.txt", id, 0, 0, 2, 5, 0);
        // Writing the tables does not tell the view. The signal adds the row, and comes last so
        // that the bubble finds both the record and its file entry.
        emit chat()->getModel(kBob, 0)->sigAddItemToList(uuid, -1);
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentFile>(uuid), kWaitMs);
        RecordContentFile *bubble = bubbleOf<RecordContentFile>(uuid);
        QCOMPARE(bubble->getFileStateDescribe(), QString("离线发送文件失败"));
        m_list->scrollToItem(m_list->item(m_list->rowOfMsgId(uuid)));
        screenshot("failed-file");
        // On line, but nothing to send: the record and its row stay.
        QVERIFY(EkTest::clickWidget(bubble->findChild<HyperLinkLabel *>("repeatLink")));
        QVERIFY(m_list->rowOfMsgId(uuid) >= 0);
        QCOMPARE(row("select nodesplay from msgrecord where id = ?", { id }).value("nodesplay").toInt(), 0);
        // Off line: the prompt, and nothing else.
        OnlineStatController::getInstance()->setonlineStat(1);
        QTRY_VERIFY(OnlineStatController::getInstance()->getOnlineStat() != 0);
        QVERIFY(EkTest::clickWidget(bubble->findChild<HyperLinkLabel *>("repeatLink")));
        QVERIFY(m_list->promptStrip() && m_list->promptStrip()->isVisible());
        QCOMPARE(m_list->promptStrip()->text(), QString("您已离线，请上线后重试！"));
        QVERIFY(m_list->rowOfMsgId(uuid) >= 0);
        // The refused resend must leave the record's state at 3 as well as its row in place.
        QCOMPARE(row("select nodesplay, msgstate from msgrecord where id = ?", { id }).value("msgstate").toInt(), 3);
        screenshot("offline-resend");
    }
};

EK_TEST_WINDOW_MAIN(TestChatMediaWindow)
#include "tst_chatmediawindow.moc"
