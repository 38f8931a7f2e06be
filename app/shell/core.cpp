/*
 * Builds the program's interface at start-up and holds the objects that live as long as it does.
 * init() works in a fixed order: engine and root context, library set-up, controllers and models
 * under their QML names, tray icon, image providers, and only then main.qml and the login window
 * of the widget interface. The controllers are singletons fetched with getInstance(), while the
 * two trees and the tray icon are created and deleted here. tearDown() removes the tray icon ahead
 * of the rest.
 */
#include "core.h"
#include "answerteller.h"

#include "calendarcontroller.h"
#include "diarycontroller.h"
#include "diarylistmodel.h"
#include "callcontroller.h"
#include "cardcontroller.h"
#include "cdatabase.h"
#include "chatcontroller.h"
#include "chatcontrollerwidget.h"
#include "circlecontroller.h"
#include "circlecontrollerwidget.h"
#include "circlelistmodel.h"
#include "databasenotice.h"
#include "contactlistcontroller.h"
#include "contactlistmodel.h"
#include "csystemtrayicon.h"
#include "dialpadcontroller.h"
#include "experiencecontroller.h"
#include "facecontroller.h"
#include "grouptranscontroller.h"
#include "filesharecontroller.h"
#include "functioncontroller.h"
#include "homepagefunclistmodel.h"
#include "appfunclistmodel.h"
#include "funclistmodel.h"
#include "ekglobal.h"
#include "ekobject.h"
#include "logincontroller.h"
#include "loginwindow.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "notecontroller.h"
#include "notificationcontroller.h"
#include "mymessagebox.h"
#include "orgcrmrelatedcontroller.h"
#include "plancontroller.h"
#include "planlistmodel.h"
#include "schedulecontroller.h"
#include "schedulelistmodel.h"
#include "notelistmodel.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "passwordcontroller.h"
#include "registercontroller.h"
#include "screenimageprovider.h"
#include "screenshotcontroller.h"
#include "settingscontroller.h"
#include "systemnotifypushcontroller.h"
#include "treemodel.h"
#include "updater.h"
#include "userpiccontroller.h"
#include "userpicimageprovider.h"
#include "utils.h"
#include "windowcontroller.h"
#include "workboardcontroller.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace {
const char BuildNumber[] = "2148";
const char BuildDate[] = "2016-01-18_16:14:36";
// The library only keeps it.
const char LibraryContext[] = "100000";
const quint16 DefaultLoginPort = 4666;
} // namespace

// The parent argument is ignored, so no Qt parent deletes this widget. The two trees exist from
// here on, before init(), so their getters never return null.
Core::Core(QObject *)
    : QWidget(nullptr)
    , m_treeModel(new TreeModel)
    , m_selectedTreeModel(new TreeModel)
{
    m_skinColorImage.load(QStringLiteral(":/qml/ekvo/images/skin/color.bmp"));
}

// The trees have no parent and are deleted by hand, after the tray icon.
Core::~Core()
{
    tearDown();
    delete m_treeModel;
    delete m_selectedTreeModel;
}

// Can run twice, once before the application ends and again from the destructor: the pointer is
// cleared after the delete, and deleting null does nothing.
void Core::tearDown()
{
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

QString Core::buildInfo()
{
    return QStringLiteral("BUILD: %1,%2\n%3").arg(QLatin1String(BuildNumber), QLatin1String(BuildDate), QString());
}

QString Core::libraryVersion()
{
    using EKSDK_NAMESPACE::EkObject;
    const QString version = QLatin1String(EkObject::getVersion());
    const int code = EkObject::getVersionCode();
    // The code is written in hexadecimal, padded with zeros to eight digits: 66051 gives
    // 0x00010203.
    return QStringLiteral("%1 (0x%2)").arg(version).arg(code, 8, 16, QLatin1Char('0'));
}

// Registers the object under the name QML looks it up by and records that name for
// publishedNames(). The context takes no ownership, so the object has to stay alive as long as
// views use it. Publishing a name again would replace the object but list the name twice.
void Core::_publish(const QString &name, QObject *object)
{
    m_rootContext->setContextProperty(name, object);
    m_published.append(name);
}

// The server address falls back to the login controller's default and the port to 4666. The
// library's global context is initialised before the address, port and application version are
// handed over.
void Core::_setUpLibrary()
{
    auto *library = EKSDK_NAMESPACE::EkGlobal::getInstance();
    library->initGlobalContext(QLatin1String(LibraryContext));
    Utils *utils = Utils::getInstance();
    const QString address = utils
                                ->readConfig(QStringLiteral("address"), QStringLiteral("login"),
                                    LoginController::getInstance()->getDefaultServerAddress())
                                .toString();
    // The stored value passes through int before it is narrowed to 16 bits, so only a port from 0
    // to 65535 comes through unchanged.
    const quint16 port
        = quint16(utils->readConfig(QStringLiteral("port"), QStringLiteral("login"), DefaultLoginPort).toInt());
    library->setServerAddress(address, port);
    library->setApplicationVersion(QCoreApplication::applicationVersion());
}

void Core::init(QQmlApplicationEngine *engine)
{
    // _publish() writes to m_rootContext, so both pointers are stored before the first name goes
    // out; until then getQmlApplicationEngine() returns null.
    m_engine = engine;
    m_rootContext = engine->rootContext();
    // _publish() accepts only objects, so this text is set directly and its name added to
    // m_published by hand; libraryversion below is handled the same way.
    m_rootContext->setContextProperty(QStringLiteral("buildinfo"), buildInfo());
    m_published.append(QStringLiteral("buildinfo"));
    _publish(QStringLiteral("core"), this);
    _publish(QStringLiteral("uitls"), Utils::getInstance());
    _publish(QStringLiteral("loginController"), LoginController::getInstance());
    _setUpLibrary();
    m_rootContext->setContextProperty(QStringLiteral("libraryversion"), libraryVersion());
    m_published.append(QStringLiteral("libraryversion"));
    // Before anything is received: the user learns when messages cannot be kept.
    connect(CDatabase::getInstance(), &CDatabase::writesRefused, this, &DatabaseNotice::show);

    SettingsController *settings = SettingsController::getInstance();
    _publish(QStringLiteral("settings"), settings);
    _publish(QStringLiteral("updater"), Updater::getInstance());
    if (settings->getValue(QStringLiteral("autoUpdate"), QStringLiteral("Settings"), true).toBool())
        Updater::getInstance()->checkUpdate(true);

    WindowController *windows = WindowController::getInstance();
    _publish(QStringLiteral("windowcontroller"), windows);
    _publish(QStringLiteral("chatwindowmanager"), windows->getChatWindowManager());
    _publish(QStringLiteral("circlechatwindowmanager"), windows->getCircleChatWindowManager());
    _publish(QStringLiteral("cardwindowmanager"), windows->getCardWindowManager());
    _publish(QStringLiteral("crmcardwindowmanager"), windows->getCrmCardWindowManager());
    _publish(QStringLiteral("onlinestatcontroller"), OnlineStatController::getInstance());
    _publish(QStringLiteral("answerteller"), AnswerTeller::getInstance());

    _publish(QStringLiteral("orgarchcontroller"), OrgArchController::getInstance());
    // These are the objects getTreeModel() and getSelectedTreeModel() return, so C++ code and QML
    // views work on the same two trees.
    _publish(QStringLiteral("treemodel"), m_treeModel);
    _publish(QStringLiteral("selectedtreemodel"), m_selectedTreeModel);
    _publish(QStringLiteral("userpiccontroller"), UserPicController::getInstance());
    _publish(QStringLiteral("dialpadcontroller"), DialpadController::getInstance());
    _publish(QStringLiteral("cardcontroller"), CardController::getInstance());
    ContactListController *contactList = ContactListController::getInstance();
    _publish(QStringLiteral("contactlistcontroller"), contactList);
    _publish(QStringLiteral("selectedcontactlistmodel"), contactList->searchmodel());
    _publish(QStringLiteral("passwordcontroller"), PassWordController::getInstance());
    _publish(QStringLiteral("experienceController"), ExperienceController::getInstance());
    _publish(QStringLiteral("registercontroller"), RegisterController::getInstance());
    FaceController *faces = FaceController::getInstance();
    _publish(QStringLiteral("facecontroller"), faces);
    _publish(QStringLiteral("facemodel"), faces->model());
    MessageListController *messages = MessageListController::getInstance();
    _publish(QStringLiteral("messagelistcontroller"), messages);
    _publish(QStringLiteral("messagelistmodel"), messages->model());
    _publish(QStringLiteral("unreadmessagelistmodel"), messages->unReadModel());
    // Both interfaces use the same QML names with different controllers behind them. The circle
    // controller and its two models are chosen the same way below, so a name added to one branch
    // needs its twin in the other.
    if (Utils::getInstance()->widgetInterface())
        _publish(QStringLiteral("chatcontroller"), ChatControllerWidget::getInstance());
    else
        _publish(QStringLiteral("chatcontroller"), ChatController::getInstance());
    _publish(QStringLiteral("callcontroller"), CallController::getInstance());
    _publish(QStringLiteral("grouptranscontroller"), GroupTransController::getInstance());
    if (Utils::getInstance()->widgetInterface()) {
        CircleControllerWidget *circles = CircleControllerWidget::getInstance();
        _publish(QStringLiteral("circlecontroller"), circles);
        _publish(QStringLiteral("circlemodel"), circles->model());
        _publish(QStringLiteral("encirclemodel"), circles->enmodel());
    } else {
        CircleController *circles = CircleController::getInstance();
        _publish(QStringLiteral("circlecontroller"), circles);
        _publish(QStringLiteral("circlemodel"), circles->model());
        _publish(QStringLiteral("encirclemodel"), circles->enmodel());
    }
    FunctionController *functions = FunctionController::getInstance();
    _publish(QStringLiteral("functioncontroller"), functions);
    _publish(QStringLiteral("funclistmodel"), functions->funcListModel());
    _publish(QStringLiteral("homepagefunclistmodel"), functions->homepageFuncListModel());
    _publish(QStringLiteral("appfunclistmodel"), functions->appFuncListModel());
    NoteController *notes = NoteController::getInstance();
    _publish(QStringLiteral("notecontroller"), notes);
    _publish(QStringLiteral("notemodel"), notes->notemodel());
    NotificationController *notifications = NotificationController::getInstance();
    _publish(QStringLiteral("notificationcontroller"), notifications);
    _publish(QStringLiteral("sendnotificationmodel"), notifications->sendModel());
    _publish(QStringLiteral("recvnotificationmodel"), notifications->recvModel());
    _publish(QStringLiteral("systemnotifypushcontroller"), SystemNotifyPushController::getInstance());
    PlanController *plans = PlanController::getInstance();
    _publish(QStringLiteral("plancontroller"), plans);
    _publish(QStringLiteral("planmodel"), plans->planmodel());
    _publish(QStringLiteral("finishedmodel"), plans->finishedmodel());
    _publish(QStringLiteral("otherplanmodel"), plans->otherplanmodel());
    ScheduleController *schedules = ScheduleController::getInstance();
    _publish(QStringLiteral("schedulecontroller"), schedules);
    _publish(QStringLiteral("schemodel"), schedules->schemodel());
    _publish(QStringLiteral("finishedschemodel"), schedules->finishedschemodel());
    DiaryController *diaries = DiaryController::getInstance();
    _publish(QStringLiteral("diarycontroller"), diaries);
    _publish(QStringLiteral("diarymodel"), diaries->diarymodel());
    _publish(QStringLiteral("mydiarymodel"), diaries->mydiarymodel());
    _publish(QStringLiteral("otherdiarymodel"), diaries->otherdiarymodel());
    _publish(QStringLiteral("calendarcontroller"), CalendarController::getInstance());
    OrgCrmRelatedController *customers = OrgCrmRelatedController::getInstance();
    _publish(QStringLiteral("orgcrmrelatedcontroller"), customers);
    // A change the service refused ends with a notice: nothing is sent again.
    const auto refused = [](const QString &, const QString &text) {
        MyMessageBox::showCritical(QStringLiteral("提示"), text)->setObjectName(QStringLiteral("refusedChangeNotice"));
    };
    // One handler serves both signals: it ignores the first argument and shows the second. With
    // this as context object, the connections end when Core is destroyed.
    connect(customers, &OrgCrmRelatedController::editOrgCrmUserRefused, this, refused);
    connect(customers, &OrgCrmRelatedController::editOrgCrmMsgRefused, this, refused);
    _publish(QStringLiteral("workboardcontroller"), WorkBoardController::getInstance());

    FileShareController *fileShare = FileShareController::getInstance();
    _publish(QStringLiteral("filesharecontroller"), fileShare);
    _publish(QStringLiteral("filesharethememodel"), fileShare->getFileShareThemeModel());
    _publish(QStringLiteral("filesharetreemodel"), fileShare->getFileShareTreeModel());

    // Created without a parent, so tearDown() is what frees it.
    m_trayIcon = new CSystemTrayIcon(QIcon(QStringLiteral(":/resources/EKVON.ico")), nullptr);
    _publish(QStringLiteral("systemtrayicon"), m_trayIcon);
    m_trayIcon->setVisible(true);

    _publish(QStringLiteral("screenshotcontroller"), ScreenShotController::getInstance());
    // The engine takes ownership of its image providers, so neither is deleted in this class, and
    // m_userPicProvider is valid only while the engine lives.
    engine->addImageProvider(QStringLiteral("screen"), new ScreenImageProvider);
    m_userPicProvider = new UserPicImageProvider;
    engine->addImageProvider(QStringLiteral("userpic"), m_userPicProvider);

    // Loaded last because QML resolves context names while it creates its objects: a name not yet
    // published would be undefined when a binding is first evaluated. New names and image
    // providers belong above this line.
    engine->load(QUrl(QStringLiteral("qrc:///qml/ekvo/main.qml")));
    _showFirstWindow();
}

// Does nothing in the QML interface, whose main.qml is already loaded by now.
void Core::_showFirstWindow()
{
    if (!Utils::getInstance()->widgetInterface())
        return;
    WindowController *windows = WindowController::getInstance();
    QWidget *login = windows->getWidgetLoginWindow();
    // A login window the window controller already holds is reused. A new one is registered before
    // it is shown, so that the controller knows it from the start.
    if (!login) {
        login = new LoginWindow(false, nullptr);
        windows->setLoginWindow(login);
    }
    login->show();
}

// Null until init() has created the icon and again after tearDown(), so code running at start-up
// or shutdown has to check the result.
CSystemTrayIcon *Core::getSystemTrayIcon()
{
    return m_trayIcon;
}

TreeModel *Core::getTreeModel()
{
    return m_treeModel;
}

TreeModel *Core::getSelectedTreeModel()
{
    return m_selectedTreeModel;
}

QQmlApplicationEngine *Core::getQmlApplicationEngine()
{
    return m_engine;
}

// Stores no colour: the value is only passed on as a signal, so a view that connects later hears
// nothing of earlier changes.
void Core::changeSkinColor(QColor color)
{
    emit sig_changeSkinColor(color);
}
