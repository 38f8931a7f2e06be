#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QUrlQuery;

class DevControl;
class QTcpSocket;

// The product's web site as the program meets it, on 127.0.0.1 (plain HTTP/1.1, one request per
// connection): the update check's version file (GET of any path ending in
// "/upgrade_enterprise.xml") and the diagnostic log upload (POST of a multipart form with the
// fields phone, name, ekid, orgid, createtime, os and the archive as part "file" to
// /ekvomanage/index.php?s=/home/user/webinserbuginfo, answered "上传成功"), the page of the
// application catalogue's web entry (GET of /apps/portal.html), and the two pages its menu
// opens in the browser, /ekvomanage/ (web management) and /download/mobile (the mobile
// client). Every accepted upload is kept in the data folder under a name of the stand-in's own.
class DevSiteService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxHeadBytes = 16 * 1024;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;
    static const char *const kUploadSuccess;

    // One part of a multipart form.
    struct FormPart
    {
        QString name;
        QString fileName;
        bool isFile = false; // the part named a filename
        QByteArray body;
    };

    // An upload kept: its text fields, the file name the client gave, where it was stored.
    struct Upload
    {
        QJsonObject fields;
        QString fileName;
        qint64 size = 0;
        QString path;
    };

    struct Reply
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    DevSiteService(quint16 port, const QString &dataFolder, QObject *parent = nullptr);

    bool listen(QString *error);
    // The port listened on; 0 when not listening.
    quint16 port() const;

    // The version file names this version and release notes.
    void setVersion(const QString &version, const QString &description);
    QByteArray versionFile() const;
    // A text other than "上传成功" answered to well-formed uploads (an empty text restores it);
    // the upload is still kept.
    void setUploadAnswer(const QString &answer);
    QList<Upload> uploads() const { return m_uploads; }

    // The answer to one request.
    Reply handle(
        const QByteArray &method, const QByteArray &target, const QByteArray &contentType, const QByteArray &body);

    // The parts of a multipart/form-data body; false when the type or the body is not one.
    static bool parseForm(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts);

    // Control commands: "update-version <version> [notes]", "log-uploads", "log-upload-answer [text]",
    // "static-maps", "site-pages" (how often the application page was served), "site-flood
    // [on|off]" (every answer goes on without end, as from someone on the path; the bytes served).
    static void registerControl(DevControl &control, DevSiteService &site);

private:
    void logStaticMap(const QUrlQuery &query);
    struct Pending
    {
        QByteArray data;
        int headEnd = -1;
        qint64 bodyLength = 0;
        bool answered = false;
    };

    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &head, const QByteArray &body);
    Reply acceptUpload(const QByteArray &contentType, const QByteArray &body);
    QString store(const QByteArray &content);
    void send(QTcpSocket *socket, const Reply &reply);
    QJsonObject uploadsJson() const;

    quint16 m_requestedPort;
    QString m_dataFolder;
    QTcpServer m_listener;
    QHash<QTcpSocket *, Pending> m_pending;
    QString m_version;
    QString m_description;
    QString m_uploadAnswer;
    QList<Upload> m_uploads;
    int m_staticMaps = 0;
    int m_sitePages = 0;
    bool m_flood = false;
    qint64 m_floodServed = 0;
    QJsonArray m_staticMapQueries;
};
