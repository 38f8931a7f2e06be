#pragma once

#include "ekcontact.h"
#include "eksingleton.h"

#include <QString>
#include <QUrl>
#include <QUuid>

// Who is logged in and where the program keeps its files: the logged-in user, the current
// organisation, the administrator flag, the three message-id counters, and the folders under
// Documents/Ekvo Enterprise. Filled anew at every log-in; nothing of it is saved.
class DataManager : public EkSingleton<DataManager>
{
    friend class EkSingleton<DataManager>;

public:
    ~DataManager() override;

    void setMyself(const EKSDK_NAMESPACE::EkContact &contact);
    EKSDK_NAMESPACE::EkContact *getMyself();
    // The own account number in decimal; the empty text before a log-in (account number 0).
    QString myselfText();

    void setAdministrator(const bool &administrator);
    bool Administrator() const;
    void setOrgId(const QString &orgId);
    QString orgId() const;
    void setOrgName(const QString &orgName);
    QString orgName() const;

    // Each counter then hands out ids above both the number the service sent and the highest id
    // stored in its table ("msgrecord", "circlemsg", "notification").
    void initMsgId(int value);
    void initCircleMsgId(int value);
    void initOrgMsgId(int value);
    // The next id; 0 once the counter has reached the largest int.
    int createMsgId();
    int createCircleMsgId();
    int createOrgMsgId();
    QUuid createNewMsgId();

    // Folders, created when missing; the empty text when a folder cannot be created.
    QString getEkvoDir();
    QString getDatabaseDir();
    QString getFileDir();
    QString getImageDir();
    QString getTempDir();
    QString getLogDir();
    QString getConfigDir();
    QString getMapDir();

    QString getConfigFile();
    QString getDatabaseFile();
    QString getApplicationFilePath();

    // <Downloads>/EkvoDownload, created when missing; empty when it cannot be.
    QString getEkvoDownLoadDir();
    // The download folder, or the file folder when there is none.
    QString getDefaultDir();
    // A local-file URL that names no existing file: "(1)", "(2)"... before the suffix. Every name
    // tried fits the folder's file system: a longer one is shortened with its suffix kept, and
    // where a marker would make a name too long the name is shortened to take "(1)", "(2)"...
    QUrl getDownLoadFileUrl(QUrl url);
    // path when that folder exists or could be created with its parents, else the empty text.
    QString getPathAutoCreate(QString path);

private:
    DataManager();

    static int nextFrom(int highest);
    static int take(int &counter);
    QString folder(const QString &suffix);

    EKSDK_NAMESPACE::EkContact m_myself;
    int m_msgId = 0;
    int m_circleMsgId = 0;
    int m_orgMsgId = 0;
    QString m_orgId;
    QString m_orgName;
    bool m_administrator = false;
};
