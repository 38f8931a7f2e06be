#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The settings worker: configuration writes and the diagnostic log upload, which packs the log
// folder and waits for the server's answer, run off the GUI thread.
class SettingThread : public QObject
{
    Q_OBJECT

public:
    explicit SettingThread(QObject *parent = nullptr);
    ~SettingThread() override;

    // The form fields of a log upload: phone, name, ekid, orgid, createtime, os.
    static QVariantMap logUploadFields();
    // http://<login/address>:<login/uploadport>/ekvomanage/index.php?s=/home/user/webinserbuginfo
    static QString logUploadUrl();
    // The deployment's web site ("http://host:port"): the log-in server's host, or the
    // deployment's, on the upload port. Its management pages and downloads are there too.
    static QString siteAddress();

public slots:
    // Stores the folder last uploaded from (filetranspath/uploadpath).
    void writeFileSavePath(QString strPath);
    // Uploads the log folder: always with bUploadAll, else only when it holds a crash dump. The
    // folder is emptied once the server has answered "上传成功".
    void uploadLogFile(bool bUploadAll);

signals:
    // The library's answer text of an upload ("上传成功", "没有调试信息", an error text).
    void logUploadFinished(QString result);

private:
    static QVariant _getValue(QString key, QString group, QVariant defaultValue);
    static QString _selfName();

    QMutex m_mutex;
};
