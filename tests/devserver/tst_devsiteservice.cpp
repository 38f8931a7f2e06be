/*
 * Runs a site service in the test's own process and talks to it over HTTP on the loopback address,
 * checking what it serves, what it keeps and what it refuses. Most tests use the service that
 * init() makes anew, while the last two build a whole development server and reach the site
 * through it. Requests come from Qt's network classes, from the library's upload function, or from
 * a bare socket when the bytes have to be malformed. Client and service share one process, so
 * waiting goes through EkTest::waitUntil instead of blocking on the answer.
 */
#include "devcontrol.h"
#include "devfunccatalogue.h"
#include "devserver.h"
#include "devsiteservice.h"
#include "ektest.h"
#include "ekutils.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>

// The stand-in's web site: the version file, and the log upload form checked, kept and answered.
class TestDevSiteService : public QObject
{
    Q_OBJECT

private:
    // Holds both the archives the tests send and the data folder of the services. It is declared
    // before m_site, so it outlives the service that stores into it.
    QTemporaryDir m_data;
    // Replaced by init() before every test function and every data row. The new service is built
    // while the old one still exists, so a fixed port could clash.
    std::unique_ptr<DevSiteService> m_site;

    // Asks the service for its port on each call, because it is created with port 0 and the real
    // number is known once it listens.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_site->port()).arg(path);
    }
    // The route sits in the query string, after "?s=". The path index.php alone does not select
    // the upload, as the "other route" row of badRequests_data() shows.
    QString uploadUrl() const { return url("/ekvomanage/index.php?s=/home/user/webinserbuginfo"); }

    // Returns a complete form as a new map on each call, so refusedUploads() can take a field out
    // without touching other tests.
    static QVariantMap fields()
    {
        return { { "phone", "13800000001" }, { "name", "安娜" }, { "ekid", "10001" }, { "orgid", "1001" },
            { "createtime", "2017-01-18_10-00-00.000" }, { "os", "cpu:x86_64 OS:linux-6 Mac:" } };
    }

    // Writes under the same name each time; opening for writing truncates, so a second call
    // replaces the first content. The file is closed on return, before the uploader opens it.
    // Empty content gives a file of length zero, which the "empty archive" row relies on.
    QString archive(const QByteArray &content)
    {
        const QString path = m_data.filePath("logs.7z");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    // One raw request; the status line and body of the answer.
    QPair<QByteArray, QByteArray> raw(const QByteArray &request)
    {
        // A bare socket sends the bytes exactly as given, including request lines and lengths that
        // QNetworkAccessManager would not produce.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_site->port());
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(request);
        QByteArray answer;
        // The answer counts as complete when the service closes the connection. If that does not
        // happen within five seconds, whatever has arrived is still split and returned, and the
        // caller's comparison decides.
        EkTest::waitUntil(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        answer += socket.readAll();
        // The body starts four bytes after the blank line's first byte. For "HTTP/1.1 404 Not
        // Found\r\n\r\nx" the index is 22 and the body is read from 26. Without a blank line the
        // body is empty.
        const int end = answer.indexOf("\r\n\r\n");
        return { answer.left(answer.indexOf("\r\n")), end < 0 ? QByteArray() : answer.mid(end + 4) };
    }

    // A whole stand-in on free ports with its data in the test's folder; null when it cannot listen.
    std::unique_ptr<DevServer> server()
    {
        DevServerSettings settings;
        settings.useFreePorts();
        settings.dataFolder = m_data.path();
        auto listening = std::make_unique<DevServer>(settings);
        QString error;
        // Reports failure by null because QVERIFY expands to a plain return, which does not
        // compile in a function with a result. Callers check the pointer before using it.
        if (!listening->listen(&error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        return listening;
    }

private slots:
    void init()
    {
        // Each row therefore begins with an empty upload list, which the exact counts in upload()
        // and the isEmpty() checks depend on.
        m_site = std::make_unique<DevSiteService>(0, m_data.path());
        QString error;
        QVERIFY2(m_site->listen(&error), qPrintable(error));
    }

    void versionFile()
    {
        // The description holds a tag, an ampersand and quotes. If the service wrote them
        // unescaped, the reader would meet a child element or an XML error instead of this text.
        m_site->setVersion("5.6.20170201", "<b>新</b> & \"修复\"");
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url("/update/upgrade_enterprise.xml"))));
        QVERIFY(EkTest::waitUntil([reply] { return reply->isFinished(); }, 5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QXmlStreamReader reader(reply->readAll());
        // The reads follow document order: readElementText() stops at the end of MainVersion, so
        // the next call finds its sibling description. Swapping the two elements in the file would
        // fail here.
        QVERIFY(reader.readNextStartElement() && reader.name() == QLatin1String("RootNode"));
        QVERIFY(reader.readNextStartElement() && reader.name() == QLatin1String("MainVersion"));
        QCOMPARE(reader.readElementText(), QString("5.6.20170201"));
        QVERIFY(reader.readNextStartElement() && reader.name() == QLatin1String("description"));
        QCOMPARE(reader.readElementText(), QString("<b>新</b> & \"修复\""));
        delete reply;
    }

    // The library's own form post is accepted and kept under a name of the stand-in's.
    void upload()
    {
        const QByteArray content("7z\xBC\xAF\x27\x1C packed logs", 22);
        const QString answer = EKSDK_NAMESPACE::EkUtils::uploadFile(uploadUrl(), archive(content), fields());
        QCOMPARE(answer, QString("上传成功"));
        QCOMPARE(m_site->uploads().size(), 1);
        const DevSiteService::Upload kept = m_site->uploads().first();
        QCOMPARE(kept.fields.value("name").toString(), QString("安娜"));
        QCOMPARE(kept.fields.value("ekid").toString(), QString("10001"));
        // The client's file name (here a whole path) never becomes the stored one.
        QCOMPARE(kept.fileName, m_data.filePath("logs.7z"));
        QVERIFY(kept.path.startsWith(m_data.path() + "/logupload/"));
        QFile stored(kept.path);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), content);

        // Changing the answer alters just the text sent back. The upload is still kept, hence the
        // count of 2 below.
        m_site->setUploadAnswer("服务器忙");
        QCOMPARE(EKSDK_NAMESPACE::EkUtils::uploadFile(uploadUrl(), archive(content), fields()), QString("服务器忙"));
        QCOMPARE(m_site->uploads().size(), 2);
    }

    void refusedUploads_data()
    {
        QTest::addColumn<QString>("missingField");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no ekid") << "ekid" << QByteArray("logs");
        QTest::newRow("no os") << "os" << QByteArray("logs");
        // The empty field name removes nothing from the form, so the empty content is this row's
        // one defect.
        QTest::newRow("empty archive") << "" << QByteArray();
    }
    void refusedUploads()
    {
        QFETCH(QString, missingField);
        QFETCH(QByteArray, content);
        QVariantMap form = fields();
        form.remove(missingField);
        const QString answer = EKSDK_NAMESPACE::EkUtils::uploadFile(uploadUrl(), archive(content), form);
        // The client hands back some text in either case, so a differing answer alone would not
        // prove a refusal. The empty upload list shows that nothing was kept.
        QVERIFY2(answer != "上传成功", qPrintable(answer));
        QVERIFY(m_site->uploads().isEmpty());
    }

    void form_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QStringList>("names");
        // The file name contains a semicolon inside quotes, so splitting the header at every
        // semicolon would cut it to "x". The line break before each delimiter belongs to the
        // delimiter: the file's body is "bytes" without it.
        const QByteArray well = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"file\";filename=\"x;y.7z\"\r\n"
                                "Content-Type: image/jpeg\r\n\r\nbytes\r\n--B--\r\n";
        QTest::newRow("well formed") << QByteArray("multipart/form-data; boundary=\"B\"") << well << true
                                     << QStringList { "a", "file" };
        // The one part looks complete, yet the body may have been cut off. The parser has to
        // refuse it and hand back no parts.
        QTest::newRow("no closing delimiter")
            << QByteArray("multipart/form-data; boundary=B")
            << QByteArray("--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1") << false << QStringList();
        QTest::newRow("not a form") << QByteArray("text/plain") << well << false << QStringList();
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << well << false << QStringList();
        QTest::newRow("part without name")
            << QByteArray("multipart/form-data; boundary=B")
            << QByteArray("--B\r\nContent-Disposition: form-data\r\n\r\n1\r\n--B--\r\n") << false << QStringList();
        QTest::newRow("empty") << QByteArray("multipart/form-data; boundary=B") << QByteArray() << false
                               << QStringList();
    }
    void form()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(QStringList, names);
        QList<DevSiteService::FormPart> parts;
        QCOMPARE(DevSiteService::parseForm(type, body, &parts), parsed);
        QStringList found;
        for (const DevSiteService::FormPart &part : parts)
            found << part.name;
        // Compared for refused bodies too, where the list must stay empty. It also guards the
        // calls to last() below, since a parsed row gets there with the expected names.
        QCOMPARE(found, names);
        if (parsed) {
            QVERIFY(parts.last().isFile);
            QCOMPARE(parts.last().fileName, QString("x;y.7z"));
            QCOMPARE(parts.last().body, QByteArray("bytes"));
        }
    }

    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("unknown page") << QByteArray("GET /index.html HTTP/1.1\r\n\r\n") << QByteArray("404");
        QTest::newRow("upload by GET") << QByteArray(
            "GET /ekvomanage/index.php?s=/home/user/webinserbuginfo HTTP/1.1\r\n\r\n")
                                       << QByteArray("405");
        QTest::newRow("other route") << QByteArray("POST /ekvomanage/index.php?s=/home/user/other HTTP/1.1\r\n\r\n")
                                     << QByteArray("404");
        QTest::newRow("version file by POST")
            << QByteArray("POST /upgrade_enterprise.xml HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << QByteArray("405");
        // No body follows, so the refusal has to come from the announced length alone. The number
        // also exceeds 32 bits, so a narrower conversion would not see it as it is.
        QTest::newRow("body too large") << QByteArray(
            "POST /ekvomanage/index.php?s=/home/user/webinserbuginfo HTTP/1.1\r\n"
            "Content-Length: 999999999999\r\n\r\n")
                                        << QByteArray("413");
        // The path is unknown as well, yet 411 is expected and not 404: the length is judged
        // before the route.
        QTest::newRow("length not a number")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: many\r\n\r\n") << QByteArray("411");
        QTest::newRow("malformed request line") << QByteArray("HELLO\r\n\r\n") << QByteArray("400");
        // Has no line end at all, so the service must refuse by size while the head is still
        // incomplete.
        QTest::newRow("head too long") << QByteArray("GET /") + QByteArray(20000, 'a') << QByteArray("431");
    }
    void badRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const auto answer = raw(request);
        // Compares the start of the status line and leaves the reason phrase open. A failed
        // connection gives an empty line and fails here.
        QVERIFY2(answer.first.startsWith("HTTP/1.1 " + status), answer.first.constData());
        QVERIFY(m_site->uploads().isEmpty());
    }

    // The catalogue's web application points at the site once it listens, and its page loads.
    void applicationPage()
    {
        std::unique_ptr<DevServer> listening = server();
        QVERIFY(listening);
        DevServer &server = *listening;
        QString address;
        // Without a matching entry the address stays empty and the comparison below fails.
        for (const DevFuncEntry *entry : server.state().funcCatalogue().changedAfter(0)) {
            if (entry->mode != 0 && entry->caption == "企业主页")
                address = QString::fromUtf8(entry->url);
        }
        QCOMPARE(address, QString("http://127.0.0.1:%1/apps/portal.html").arg(server.site().port()));
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(address)));
        QVERIFY(EkTest::waitUntil([reply] { return reply->isFinished(); }, 5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html"));
        QVERIFY(QString::fromUtf8(reply->readAll()).contains("<title>企业主页</title>"));
        delete reply;
        // The one GET above is the single page served so far, so this must run after it.
        QCOMPARE(DevControl(server).execute("site-pages").value("served").toInt(), 1);
    }

    // The control channel changes the version and the answer, and lists the uploads.
    void control()
    {
        std::unique_ptr<DevServer> listening = server();
        QVERIFY(listening);
        DevServer &server = *listening;
        QVERIFY(server.portsJson().value("site").toInt() > 0);
        // Reads the initial version, so it has to come before the first update-version command.
        QCOMPARE(server.site().versionFile().contains("<MainVersion>5.6.20170118</MainVersion>"), true);
        DevControl control(server);
        QCOMPARE(
            control.execute("update-version 5.7 新版本说明").value("description").toString(), QString("新版本说明"));
        QVERIFY(server.site().versionFile().contains("<MainVersion>5.7</MainVersion>"));
        // Without a description the command changes the version and leaves the earlier text in
        // place.
        control.execute("update-version 5.8");
        QVERIFY(server.site().versionFile().contains("<description>新版本说明</description>"));
        QCOMPARE(control.execute("log-upload-answer 出错").value("answer").toString(), QString("出错"));
        // Without an argument the command goes back to the default answer.
        QCOMPARE(control.execute("log-upload-answer").value("answer").toString(), QString("上传成功"));
        QCOMPARE(control.execute("log-uploads").value("uploads").toArray().size(), 0);
    }
};

EK_TEST_GUILESS_MAIN(TestDevSiteService)
#include "tst_devsiteservice.moc"
