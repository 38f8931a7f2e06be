#pragma once

#include "eksingleton.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkReply;

// The update check: fetches the version file of the update site and, when it names a newer
// version (compared number by number), offers to open the product's site. It never downloads or
// installs anything itself.
class Updater : public QObject, public EkSingleton<Updater>
{
    Q_OBJECT
    friend class EkSingleton<Updater>;

public:
    ~Updater() override;

    // Without an update site nothing is asked; a manual check then reports no update.
    Q_INVOKABLE void checkUpdate(bool bSilent = true);
    QUrl versionFileUrl() const;

    // The version file of the site configured as Settings/updateAddress, else of the one the
    // ekvologin.xml of that folder names, else of the deployment's built-in site; empty when there
    // is none.
    static QUrl versionFileUrlFrom(const QString &configured, const QString &folder);
    static QUrl versionFileUrlFrom(const QString &folder);
    // MainVersion of a version file (empty when it is not one); its description, when it has
    // one, replaces *description.
    static QString versionIn(const QByteArray &answer, QString *description);
    // Negative, 0 or positive as version a is older than, the same as or newer than b, number by
    // number ("5.10" is newer than "5.6"; a missing number counts as 0).
    static int compareVersions(const QString &a, const QString &b);
    // The question shown for a newer version; the release notes always show as plain text.
    static QString updateQuestionText(const QString &description);

public slots:
    void slot_onGetVersionInfo(QNetworkReply *reply);

signals:
    // An answer was handled: the version it named (empty when none) and whether that is newer
    // than this program, after the box it called for was closed.
    void versionChecked(QString version, bool newer);

private:
    explicit Updater(QObject *parent = nullptr);

    void showUpdateMsg();
    void showNoUpdate();

    QNetworkAccessManager m_manager;
    QUrl m_url;
    QString m_description;
    bool m_silent = true;
};
