#pragma once

#include "ekcontact.h"
#include "eksingleton.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class CSystemTrayIcon;
class QMenu;
class QQmlApplicationEngine;
class QQmlContext;
class TreeModel;
class UserPicImageProvider;

// The program's root object, published to QML as "core": it builds the interface at start-up
// (publishing every controller and model), owns the tray icon and the "userpic" provider, offers
// small services to the views of both interfaces and builds the QML interface's context menus.
class Core : public QWidget, public EkSingleton<Core>
{
    Q_OBJECT
    friend class EkSingleton<Core>;

public:
    ~Core() override;

    // The global initialisation; called once, by the queued start-up step.
    void init(QQmlApplicationEngine *engine);
    // Releases what belongs to the GUI (the tray icon) while the application still exists.
    void tearDown();

    // The text published as "buildinfo".
    static QString buildInfo();
    // The library's version and version code, published as "libraryversion".
    static QString libraryVersion();
    // The names published on the root context so far, in order.
    QStringList publishedNames() const { return m_published; }

    // Services.
    CSystemTrayIcon *getSystemTrayIcon();
    // The organisation tree ("treemodel") and the selection tree ("selectedtreemodel"), both
    // kept for the whole run; each root's mutex is that tree's lock.
    TreeModel *getTreeModel();
    TreeModel *getSelectedTreeModel();
    Q_INVOKABLE QUrl getApplicationPath();
    // Look-ups in the employee table: of the current organisation, or of strOrgId when given.
    Q_INVOKABLE QString getPhoneByEkid(QString strEkid);
    Q_INVOKABLE QString getNameByEkid(QString strEkid, QString strOrgId = QString());
    // Empty when the organisation is not given or knows no such phone.
    Q_INVOKABLE QString getNameByPhone(QString strPhone, QString strOrgId);
    Q_INVOKABLE QString getEkidbyPhone(QString strPhone, QString strOrgId);
    // Asks the service for the presence of one phone number; answered once by recvUserState.
    Q_INVOKABLE void getUserState(QString strPhone);
    // 0 valid, 1 bad start, 2 bad end, 3 end not after start ("yyyy-MM-dd hh:mm:ss").
    Q_INVOKABLE int verifyDate(QString start, QString end);
    // Whether a reminder warnminute minutes ahead of datetime would already be past.
    Q_INVOKABLE bool verifyWarnDate(QString datetime, int warnminute);
    // Opens what one unread entry stands for (the tray, its pop-up): a conversation or a view.
    void openUnreadEntry(int type, const QString &caption, const QVariantMap &extra);
    // Opens every unread entry once and marks every message read.
    Q_INVOKABLE void openAllWindow();
    Q_INVOKABLE void setUserPicImage(QUrl url, double rateX, double rateY, QRect rect);
    Q_INVOKABLE QPixmap getUserPicImage();
    Q_INVOKABLE QColor getColorByPoint(QPoint point);
    Q_INVOKABLE QList<QUrl> chooseFolder(QString path = QString());
    Q_INVOKABLE QString chooseDir(QString strFileName, QString strSuffix, QString path = QString());
    Q_INVOKABLE QString getDefaultDir();
    // The local folder, or "nofile" when no file can be created in it.
    Q_INVOKABLE QString setDefaultDir(QString defaultdir);
    Q_INVOKABLE bool removeFile(QString strFilePath);
    // Copies a file (URL texts); the destination is replaced only once the copy is complete.
    Q_INVOKABLE bool moveFile(QString srcFilePath, QString decFilePath);
    // The local path (URL text) of a picture or file row of table filemsg, after the picture
    // was renamed to the suffix of its real type.
    Q_INVOKABLE void updateFileMsgRecord(int id, QString desPath);

    // Context menus of the QML interface.
    Q_INVOKABLE void onOrgArchMenu(bool isOrg = false, bool isExperience = false);
    Q_INVOKABLE void onOrgCrmMenu();
    Q_INVOKABLE void onDeptArchMenu(
        bool isOrg = false, bool isExperience = false, QString itemtype = QString(), QString deptNo = QString());
    Q_INVOKABLE void onEmpArchMenu(bool bFlag = false, bool isExperience = false, QString itemtype = QString(),
        QString deptNo = QString(), QString empNo = QString(), QString phone = QString(), int userType = 1);
    Q_INVOKABLE void onCircleViewMenu(int usertype = 1, QString circleId = QString());
    Q_INVOKABLE void onMessageListViewMenu(int msgtype, QString ekid = QString());
    Q_INVOKABLE void onMsgRecordMenu(
        int msgType = 1, QString msgId = QString(), bool isHistory = false, bool bVisible = false);
    Q_INVOKABLE void onSendMsgAreaMenu(bool hasMsg = false, bool hasClipMsg = false, bool hasSelected = false,
        QString areaName = QString(), QString userID = QString(), bool bReadOnly = false);
    Q_INVOKABLE void onMyCloudMenu();
    Q_INVOKABLE void onCloudFileMenu(QString fileID = QString());
    Q_INVOKABLE void onCloudDirMenu(QString dirID = QString());
    Q_INVOKABLE void onScreenShot(QString ekid = QString());
    // Whether a capture hides the window it starts from ("截图时隐藏当前窗口", off until chosen).
    Q_INVOKABLE bool hideWhenShot() const;
    Q_INVOKABLE void onWorkAlertMenu(int nId);
    Q_INVOKABLE void onOrgCrmAlertMenu(int nId);
    Q_INVOKABLE void onWorkBoardListMenu(QString msgType, QString msgId = QString());
    Q_INVOKABLE void onCircleUserClickedMenu(QVariant variant);
    Q_INVOKABLE QQmlApplicationEngine *getQmlApplicationEngine();
    Q_INVOKABLE void changeSkinColor(QColor color);

    // The menu opened last (null once it has closed and been freed).
    QMenu *lastMenu() const;

signals:
    void recvUserState(QVariant args);
    void openChatView(QString strEkid, QString strName, bool expand, bool incoming, QString strUuid);
    void openCircleChatView(QString strCircleId, QString strCircleName, int circletype, bool bIsAdmin);
    void openCircleAuthView();
    void openNotificationView(bool send);
    void openWorkAlertView();
    void openOrgCrmAlertView();

    void experienceTrigger();
    void newDeptClicked(QString parentDeptNo);
    void editDeptClicked(QString deptname, QString deptno, QString extra, QString parentno);
    void newEmpClicked(QString deptNo);
    void editEmpClicked(QString empNo, QString phone);
    // The organisation's own window (its name and default password, or an employee's telephone),
    // and a new organisation.
    void organizationClicked();
    void newOrganizationClicked();
    void userpicClicked(QString empNo, QString phone);
    void newCrmEmpClicked(QString deptNo);
    void searchCrmEmpClicked();
    void editCrmEmpClicked(QString deptNo, QString userid);
    void delCrmEmpClicked(QString deptNo, QString userid);
    void addCrmVisitingRecordClicked(QString deptNo, QString userid);
    void openCrmEmpCardClicked(QString empNo, QString phone);
    void renameCircleClicked(QString circleId);
    void circleErr(QString err);
    void delCircleClicked(QString circleId);
    void quitCircleClicked(QString circleId);
    void sendMsgClicked(QString ekid);
    void delMsgClicked(QString ekid);
    void sendCircleMsgClicked(QString circleID);
    void delCircleMsgClicked(QString circleID);
    void openMsgRecordClicked(QString msgID);
    void copyMsgRecordClicked(QString msgID);
    void saveasMsgRecordClicked(QString msgID);
    void delMsgRecordClicked(QString msgID);
    void clearMsgRecordClicked(QString msgID);
    void delAllMsgRecordClicked(QString msgID);
    void getRoamMsgClicked(QString msgID);
    void cutClicked(QString areaName, QString userID);
    void copyClicked(QString areaName, QString userID);
    void pasteClicked(QString areaName, QString userID);
    void selectAllClicked(QString areaName, QString userID);
    void uploadFileClicked();
    void createDirClicked();
    void renameFileClicked(QString fileID);
    void delFileClicked(QString fileID);
    void openDirClicked(QString dirID);
    void renameDirClicked(QString dirID);
    void delDirClicked(QString dirID);
    void screenShot(QString ekid);
    void delWorkAlertMsg(int);
    void clearWorkAlertMsg();
    void delOrgCrmAlertMsg(int);
    void clearOrgCrmAlertMsg();
    void delWorkItemClicked(QString msgType, QString msgId);
    void editCircleUserClicked(QVariant variant);
    void openCircleUserClicked(QVariant variant);
    void atCircleUserClicked(QVariant variant);
    void sig_changeSkinColor(QColor color);
    void delDeptClicked(QString deptNo);
    void delEmpClicked(QString deptNo, QString empNo);
    void screenShotSet(QString ekid);

private slots:
    void slot_onGetPartUserState(uchar result, QList<EKSDK_NAMESPACE::EkContact> contacts);
    void slot_onActionDisplayClicked();
    void slot_onActionNewDeptClicked();
    void slot_onActionEditDeptClicked();
    void slot_onActionNewEmpClicked();
    void slot_onActionFreshClicked();
    void slot_onActionDelDeptClicked();
    void slot_onActionDelEmpClicked();
    void slot_onActionEditEmpClicked();
    void slot_onActionUserpicClicked();
    void slot_onActinFreshCrmUserClicked();
    void slot_onActionNewCrmEmpClicked();
    void slot_onActionSearchCrmEmpClicked();
    void slot_onActionEditCrmEmpClicked();
    void slot_onActionDelCrmEmpClicked();
    void slot_onActionAddVisitingRecordClicked();
    void slot_onActionCrmUserpicClicked();
    void slot_onActionRenameCircleClicked();
    void slot_onActionCircleErrClicked();
    void slot_onActionDelCircleClicked();
    void slot_onActionQuitCircleClicked();
    void slot_onActionSendMsgClicked();
    void slot_onActionDelMsgClicked();
    void slot_onActionSendCircleMsgClicked();
    void slot_onActionDelCircleMsgClicked();
    void slot_onActionOpenMsgRecord();
    void slot_onActionCopyMsgRecord();
    void slot_onActionSaveasMsgRecord();
    void slot_onActionDelMsgRecord();
    void slot_onActionClearMsgRecord();
    void slot_onActionGetRoamMsg();
    void slot_onActionDelAllMsgRecord();
    void slot_onActionCut();
    void slot_onActionCopy();
    void slot_onActionPaste();
    void slot_onActionSelectAll();
    void slot_onActionUploadFile();
    void slot_onActionCreateDir();
    void slot_onActionRenameFile();
    void slot_onActionDelFile();
    void slot_onActionOpenDir();
    void slot_onActionRenameDir();
    void slot_onActionDelDir();
    void slot_onActionScreenShot();
    void slot_onActionScreenShotSet();
    void slot_onDelWorkAlertMsg();
    void slot_onDelOrgCrmAlertMsg();
    void slot_onActionDelWorkItem();
    void slot_onEidtCircleUserCardClicked();
    void slot_onDelCircleUserClicked();
    void slot_onOpenUserCardClicked();
    void slot_onAtCircleUserClicked();

private:
    explicit Core(QObject *parent = nullptr);

    void _publish(const QString &name, QObject *object);
    void _setUpLibrary();
    void _showFirstWindow();

    // Menus: a new one per call, freed when it closes.
    QMenu *_newMenu();
    // An entry without a member stays disabled: what it does is not there yet.
    QAction *_addEntry(
        QMenu *menu, const QString &caption, const char *member, Qt::ConnectionType type = Qt::DirectConnection);
    void _popup(QMenu *menu, const QPoint &at);
    void _addCustomersRefresh(QMenu *menu);
    static bool _confirm(const QString &text);
    QString _displayFilterCaption() const;

    QQmlApplicationEngine *m_engine = nullptr;
    QQmlContext *m_rootContext = nullptr;
    CSystemTrayIcon *m_trayIcon = nullptr;
    TreeModel *m_treeModel = nullptr;
    TreeModel *m_selectedTreeModel = nullptr;
    UserPicImageProvider *m_userPicProvider = nullptr;
    QImage m_skinColorImage;
    QStringList m_published;
    QPointer<QMenu> m_lastMenu;

    // What the last context menu was opened on.
    QString m_menuDeptNo;
    QString m_menuEmpNo;
    QString m_menuPhone;
    QString m_menuCircleId;
    QString m_menuEkid;
    QString m_menuItemId;
    QString m_menuAreaName;
    QString m_menuItemType;
    QString m_menuUserId;
    int m_menuAlertId = 0;
    QVariant m_menuCircleUser;
};
