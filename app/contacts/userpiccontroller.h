#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace EKSDK_NAMESPACE {
class EkEnterprise;
}
class UserPicTableModel;

// Colleagues' pictures for both interfaces: where each one lies (table userpic and the picture
// cache in the image folder), fetching them from the service, and uploading the user's own.
class UserPicController : public QObject, public EkSingleton<UserPicController>
{
    Q_OBJECT
    friend class EkSingleton<UserPicController>;
    // Counts the changes of stored pictures (a picture received, a change list or a pushed change
    // recorded): a view that reads it asks getUserPic again after each.
    Q_PROPERTY(int changes READ changes NOTIFY picturesChanged)

public:
    ~UserPicController() override;

    // For category "qml" a URL (the relative default path when none is usable, nothing asked);
    // otherwise a file or ":" resource path, asking for a missing picture. A picture the service
    // changed since it was stored is asked for once, in every category; the stored one shows
    // until the new one comes.
    Q_INVOKABLE QString getUserPic(QString strEkid, QString strOrgid, QString category = QStringLiteral("qml"));
    // The stored URL (the default URL when none); asks for a missing or stale picture unless
    // isSelected.
    Q_INVOKABLE QString getUserpicFromLocal(QString strEkid, int packid, bool isSelected = false);
    Q_INVOKABLE QString getLoginUserPic();
    Q_INVOKABLE void saveUserPic(QString getekid, int packid);
    Q_INVOKABLE void saveSysPic(QString getekid, int packid, int syspic);
    // Asked of the service only in the whole-directory mode.
    Q_INVOKABLE void getEmpPic(QVariantMap variant);
    Q_INVOKABLE void getEmpPicList(int type);
    // Writes a grey copy ("oo" before the suffix) of a file URL's picture; its URL.
    QString paintEvent(QString url);
    // The service changed the employee: his picture is fetched again at the next look-up.
    void markChanged(const QString &orgid, const QString &ekid);

    int changes() const { return m_changes; }

    static const char *const DefaultPicUrl;
    static const char *const DefaultPicResource;
    static const char *const DefaultPicRelative;

signals:
    void updateUserpic(QString getekid, QString strImagePath, int packid);
    void editUserPicResult(QVariantMap args);
    void picturesChanged();

public slots:
    void slot_onEditEmpPicResult(QVariant variant);
    void slot_onRecvEmpPic(QVariant variant);
    void slot_onRecvEmpPicList(QVariant variant);

private:
    explicit UserPicController(QObject *parent = nullptr);

    UserPicTableModel *picModel() const;
    QString accountOfPhone(const QString &phone, const QString &orgid) const;
    // The new location of a received picture of type 0: the cached file, or the stored one.
    QString cachePicture(const QByteArray &bytes, const QString &ekid, const QString &orgid, const QString &stored);
    // Asks for a changed picture unless it was asked for since the last change list.
    void askAgain(const QString &ekid);
    void noteChange();

    EKSDK_NAMESPACE::EkEnterprise *m_enterprise;
    // Accounts whose changed picture was asked for and has not come.
    QSet<QString> m_askedAgain;
    int m_changes = 0;
};
