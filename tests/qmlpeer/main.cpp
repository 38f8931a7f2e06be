#include "caudiodevices.h"
#include "crashtrace.h"
#include "windowscene.h"
#include "cdatabase.h"
#include "chatcontroller.h"
#include "conversationrows.h"
#include "circlecontroller.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "ekaudiotools.h"
#include "ekmessage.h"
#include "ekpaths.h"
#include "ekquickitems.h"
#include "ektone.h"
#include "filedialogsteps.h"
#include "filemsgtablemodel.h"
#include "functioncontroller.h"
#include "logincontroller.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "msgbaselistmodel.h"
#include "mymessagebox.h"
#include "orgarchcontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "peerdispatcher.h"
#include "plancontroller.h"
#include "schedulecontroller.h"
#include "shellstartup.h"
#include "singleapplication.h"
#include "stdiochannel.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

// The QML interface of the program in a process of its own, driven by JSON lines like
// ekvo-testpeer: the controllers' invokable methods and signals, and the calls below, which reach
// the items of its windows by object name as a person would.
namespace {

// An item by its name, or by a path of names ("record_7/bubblePicture": the first item of the
// last name below the first of the one before).
QQuickItem *itemAt(QQuickWindow *window, const QString &path)
{
    QQuickItem *item = window->contentItem();
    for (const QString &name : path.split(QLatin1Char('/'))) {
        item = EkTest::findItem(item, name);
        if (!item)
            return nullptr;
    }
    return item;
}

QQuickItem *visibleItem(const QJsonArray &args, QString &error, QQuickWindow **window = nullptr)
{
    QQuickWindow *found = EkTest::shownWindow(args.at(0).toString());
    if (!found) {
        error = QStringLiteral("no window %1").arg(args.at(0).toString());
        return nullptr;
    }
    if (window) {
        *window = found;
        // To be clicked: where the window lays it out.
        EkTest::waitForLayout(found);
    }
    QQuickItem *item = itemAt(found, args.at(1).toString());
    if (!item)
        error = QStringLiteral("no item %1 in %2").arg(args.at(1).toString(), args.at(0).toString());
    return item;
}

// The records of one message type (2 pictures, 1 voice clips) of the chat with a colleague: what
// the chat model gives the bubble ("content") beside the record's rows of the attachment table
// ("files").
QJsonArray attachmentRecords(const QString &peer, int msgtype)
{
    using M = MsgBaseListModel;
    auto *records = qobject_cast<QAbstractItemModel *>(ChatController::getInstance()->getModel(peer));
    auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("filemsg")));
    QJsonArray found;
    for (int row = 0; records && files && row < records->rowCount(); ++row) {
        const QModelIndex index = records->index(row, 0);
        if (index.data(M::MsgTypeRole).toInt() != msgtype)
            continue;
        const int id = index.data(M::IdRole).toInt();
        QJsonArray stored;
        for (const auto &file : files->selectMultiRow({ FileMsgTableModel::ImageTypeRole,
                 FileMsgTableModel::FileStateRole, FileMsgTableModel::FilePathRole },
                 { { FileMsgTableModel::MsgIdRole, id }, { FileMsgTableModel::CategoryRole, 0 } })) {
            stored.append(QJsonObject { { QStringLiteral("imagetype"), file.value(FileMsgTableModel::ImageTypeRole).toInt() },
                { QStringLiteral("filestate"), file.value(FileMsgTableModel::FileStateRole).toInt() },
                { QStringLiteral("filepath"), file.value(FileMsgTableModel::FilePathRole).toString() } });
        }
        found.append(QJsonObject { { QStringLiteral("id"), id },
            { QStringLiteral("content"), QJsonObject::fromVariantMap(index.data(M::ContentRole).toMap()) },
            { QStringLiteral("files"), stored } });
    }
    return found;
}

// The loudspeaker of the program while a test listens: keeps all that is played.
QBuffer *loudspeaker()
{
    static QBuffer *sink = new QBuffer(qApp);
    return sink;
}

QMenu *shownMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// The modal message box, else a notice shown without waiting (one that blocks nothing).
MyMessageBox *shownMessageBox()
{
    auto *box = qobject_cast<MyMessageBox *>(QApplication::activeModalWidget());
    if (box && box->isVisible())
        return box;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *notice = qobject_cast<MyMessageBox *>(widget); notice && notice->isVisible())
            return notice;
    }
    return nullptr;
}

QJsonArray captionsOf(const QMenu *menu)
{
    QJsonArray captions;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            captions.append(action->text());
    }
    return captions;
}

// The pop-up menus and message boxes of the program's widgets, reached as a person would.
void registerWidgetCalls(PeerDispatcher &dispatcher)
{
    // [window, item]: right-clicked in its centre; the captions of the menu that opened. The window
    // is activated first, as a click on it would with a window manager: the menu took the focus
    // from another of the program's windows that still had it (a chat window just opened), and
    // that focus change closed the menu again at once. The activation may take up to 20 s on a
    // loaded machine: callers wait longer than that for the answer.
    dispatcher.registerFunction("Quick.contextMenu", [](const QJsonArray &args, QString &error) {
        QQuickWindow *shown = EkTest::shownWindow(args.at(0).toString());
        if (shown && !EkTest::activateWindow(shown, 20000)) {
            error = QStringLiteral("%1 never became active (%2); windows: %3")
                        .arg(args.at(0).toString(), shown->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                            EkTest::shownWindowsText().replace(QLatin1Char('\n'), QStringLiteral("; ")));
            return QJsonValue();
        }
        QQuickWindow *window = nullptr;
        QQuickItem *item = visibleItem(args, error, &window);
        if (item && !EkTest::clickItem(window, item, Qt::RightButton))
            error = QStringLiteral("%1 is hidden").arg(args.at(1).toString());
        if (!error.isEmpty())
            return QJsonValue();
        QMenu *menu = shownMenu();
        if (!menu)
            error = QStringLiteral("no menu opened on %1").arg(args.at(1).toString());
        return menu ? QJsonValue(captionsOf(menu)) : QJsonValue();
    });
    // [caption]: the enabled entry of the shown menu clicked. The click comes after the answer, since
    // the entry may ask in a message box of its own.
    dispatcher.registerFunction("Quick.chooseMenuEntry", [](const QJsonArray &args, QString &error) {
        QMenu *menu = shownMenu();
        QAction *chosen = nullptr;
        for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
            if (action->text() == args.at(0).toString() && action->isEnabled())
                chosen = action;
        }
        if (!chosen) {
            error = QStringLiteral("no menu entry %1").arg(args.at(0).toString());
            return QJsonValue(false);
        }
        const QPoint at = menu->actionGeometry(chosen).center();
        QTimer::singleShot(0, menu, [menu, at] { QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at); });
        return QJsonValue(true);
    });
    // []: the shown message box's title and text; an empty object while none shows.
    dispatcher.registerFunction("Quick.messageBox", [](const QJsonArray &, QString &) {
        MyMessageBox *box = shownMessageBox();
        auto *text = box ? box->findChild<QLabel *>(QStringLiteral("messageBoxText")) : nullptr;
        if (!text)
            return QJsonValue(QJsonObject());
        return QJsonValue(
            QJsonObject { { QStringLiteral("title"), box->windowTitle() }, { QStringLiteral("text"), text->text() } });
    });
    // [agree]: the shown message box answered with OK, or with Cancel.
    dispatcher.registerFunction("Quick.answerMessageBox", [](const QJsonArray &args, QString &error) {
        MyMessageBox *box = shownMessageBox();
        auto *buttons = box ? box->findChild<QDialogButtonBox *>() : nullptr;
        QAbstractButton *button = buttons
            ? buttons->button(args.at(0).toBool() ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            : nullptr;
        if (!button) {
            error = QStringLiteral("no message box with that button");
            return QJsonValue(false);
        }
        button->click();
        return QJsonValue(true);
    });
    // [statement, [values]]: the first column of the first row of a statement on the program's
    // database, the values bound; -1 when it has no row.
    dispatcher.registerFunction("Database.count", [](const QJsonArray &args, QString &error) {
        QSqlQuery query(CDatabase::getInstance()->connection());
        if (!query.prepare(args.at(0).toString())) {
            error = query.lastError().text();
            return QJsonValue();
        }
        for (const QJsonValue &value : args.at(1).toArray())
            query.addBindValue(value.toVariant());
        if (!query.exec()) {
            error = query.lastError().text();
            return QJsonValue();
        }
        return QJsonValue(query.next() ? query.value(0).toInt() : -1);
    });
}

void registerQuickCalls(PeerDispatcher &dispatcher)
{
    // [login port, organisation HTTP port, account, password]: typed into the log-in window; the
    // answer is the signal OrgArchController.loginOrgResult.
    dispatcher.registerFunction("Quick.logIn", [](const QJsonArray &args, QString &error) {
        auto *login = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getLoginWindow());
        if (!PeerDispatcher::expectArguments(args, 4, error) || !login || !login->isExposed()) {
            error = error.isEmpty() ? QStringLiteral("no log-in window shown yet") : error;
            return QJsonValue();
        }
        LoginController::getInstance()->setServerAddress(QStringLiteral("127.0.0.1"), quint16(args.at(0).toInt()));
        Utils::getInstance()->writeConfig(QStringLiteral("port"), QStringLiteral("orghttp"), args.at(1).toInt());
        EkTest::windowItem(login, QStringLiteral("accountField"))->setProperty("text", args.at(2).toString());
        EkTest::windowItem(login, QStringLiteral("passwordField"))->setProperty("text", args.at(3).toString());
        return QJsonValue(EkTest::clickNamed(login, QStringLiteral("loginButton")));
    });
    // [function type]: as a click on the application.
    dispatcher.registerFunction("Quick.openFunction", [](const QJsonArray &args, QString &) {
        FunctionController *functions = FunctionController::getInstance();
        functions->openFunction(args.at(0).toInt(), functions->getFunctionName(args.at(0).toInt()));
        return QJsonValue(true);
    });
    // [window]: whether it is shown.
    dispatcher.registerFunction("Quick.shown", [](const QJsonArray &args, QString &) {
        QQuickWindow *window = EkTest::shownWindow(args.at(0).toString());
        return QJsonValue(window != nullptr && window->isExposed());
    });
    // [window, item]: clicked in its centre.
    dispatcher.registerFunction("Quick.click", [](const QJsonArray &args, QString &error) {
        QQuickWindow *window = nullptr;
        QQuickItem *item = visibleItem(args, error, &window);
        if (item && !EkTest::clickItem(window, item))
            error = QStringLiteral("%1 is hidden").arg(args.at(1).toString());
        return QJsonValue(error.isEmpty());
    });
    // [window, item]: double-clicked in its centre.
    dispatcher.registerFunction("Quick.doubleClick", [](const QJsonArray &args, QString &error) {
        QQuickWindow *window = nullptr;
        QQuickItem *item = visibleItem(args, error, &window);
        if (item && !EkTest::clickItem(window, item, Qt::LeftButton, true))
            error = QStringLiteral("%1 is hidden").arg(args.at(1).toString());
        return QJsonValue(error.isEmpty());
    });
    // [window, [paths]]: the files dragged from the desktop and dropped in the window's middle.
    dispatcher.registerFunction("Quick.drop", [](const QJsonArray &args, QString &error) {
        QQuickWindow *window = EkTest::shownWindow(args.at(0).toString());
        if (!window) {
            error = QStringLiteral("no window %1").arg(args.at(0).toString());
            return QJsonValue(false);
        }
        QList<QUrl> urls;
        for (const QJsonValue &path : args.at(1).toArray())
            urls << QUrl::fromLocalFile(path.toString());
        return QJsonValue(EkTest::dropOn(window, urls));
    });
    // [window]: minimised, as its title bar's button does.
    dispatcher.registerFunction("Quick.minimize", [](const QJsonArray &args, QString &error) {
        QQuickWindow *window = EkTest::shownWindow(args.at(0).toString());
        if (!window)
            error = QStringLiteral("no window %1").arg(args.at(0).toString());
        else
            window->showMinimized();
        return QJsonValue(error.isEmpty());
    });
    // [caption]: the tray menu's entry of that caption, as a click on it; it may end the program.
    dispatcher.registerFunction("Tray.trigger", [](const QJsonArray &args, QString &error) {
        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        QAction *entry = nullptr;
        for (QAction *action : tray ? tray->findChildren<QAction *>() : QList<QAction *>()) {
            if (action->text() == args.at(0).toString() && action->isVisible() && action->isEnabled())
                entry = action;
        }
        if (!entry)
            error = QStringLiteral("the tray has no entry %1").arg(args.at(0).toString());
        else
            QMetaObject::invokeMethod(entry, &QAction::trigger, Qt::QueuedConnection);
        return QJsonValue(error.isEmpty());
    });
    // [group]: the work (0) or customer (2) alert view asked for, as by a tray pop-up row.
    dispatcher.registerFunction("Quick.openAlertView", [](const QJsonArray &args, QString &) {
        if (args.at(0).toInt() == 2)
            emit Core::getInstance()->openOrgCrmAlertView();
        else
            emit Core::getInstance()->openWorkAlertView();
        return QJsonValue(true);
    });
    // [customer id]: the customer's card, as a click on the customer in the tree.
    dispatcher.registerFunction("Quick.openCustomerCard", [](const QJsonArray &args, QString &) {
        emit Core::getInstance()->openCrmEmpCardClicked(args.at(0).toString(), QString());
        return QJsonValue(true);
    });
    // [window, item, text]: typed into it.
    dispatcher.registerFunction("Quick.type", [](const QJsonArray &args, QString &error) {
        QQuickWindow *window = EkTest::shownWindow(args.at(0).toString());
        if (!EkTest::typeText(window, args.at(1).toString(), args.at(2).toString()))
            error = QStringLiteral("cannot type into %1").arg(args.at(1).toString());
        return QJsonValue(error.isEmpty());
    });
    // [window, item, property]: its value; "visible" tells whether the item and its parents show.
    dispatcher.registerFunction("Quick.property", [](const QJsonArray &args, QString &error) {
        QQuickItem *item = visibleItem(args, error);
        if (!item)
            return QJsonValue();
        const QString name = args.at(2).toString();
        if (name == QLatin1String("visible"))
            return QJsonValue(item->isVisible());
        return QJsonValue::fromVariant(item->property(name.toUtf8().constData()));
    });
    // [window, item name]: the texts of the visible items of that name, in the order of the visual
    // tree (rows of a list each have their own).
    dispatcher.registerFunction("Quick.texts", [](const QJsonArray &args, QString &error) {
        QQuickWindow *window = EkTest::shownWindow(args.at(0).toString());
        if (!window) {
            error = QStringLiteral("no window %1").arg(args.at(0).toString());
            return QJsonValue();
        }
        return QJsonValue(QJsonArray::fromStringList(EkTest::visibleTexts(window, args.at(1).toString())));
    });
    // [colleague, message type]: the records of that type of the chat with him (see attachmentRecords).
    dispatcher.registerFunction("Quick.attachmentRecords", [](const QJsonArray &args, QString &) {
        return QJsonValue(attachmentRecords(args.at(0).toString(), args.at(1).toInt()));
    });
    // []: what plays from now on goes to a loudspeaker of the test's, emptied.
    dispatcher.registerFunction("Quick.listen", [](const QJsonArray &, QString &) {
        QBuffer *sink = loudspeaker();
        sink->close();
        sink->setData(QByteArray());
        sink->open(QIODevice::WriteOnly);
        EKSDK_NAMESPACE::CAudioDevices::setOutput(sink);
        return QJsonValue(true);
    });
    // [bytes to skip]: what the loudspeaker got (EkTone::heard).
    dispatcher.registerFunction("Quick.heard", [](const QJsonArray &args, QString &) {
        return QJsonValue(EkTone::heard(loudspeaker()->data(), args.at(0).toInt()));
    });
    // [folder, [names]]: the shown file dialog answered with those files of the folder (none: the
    // folder itself, for a folder dialog), typed and accepted as a person does.
    dispatcher.registerFunction("Quick.answerFileDialog", [](const QJsonArray &args, QString &error) {
        QStringList names;
        for (const QJsonValue &name : args.at(1).toArray())
            names << name.toString();
        if (!EkTest::answerFileDialog(args.at(0).toString(), names, 20000))
            error = QStringLiteral("no file dialog answered");
        return QJsonValue(error.isEmpty());
    });
    // []: the folder received files go to.
    dispatcher.registerFunction("Quick.defaultDir", [](const QJsonArray &, QString &) {
        return QJsonValue(Core::getInstance()->getDefaultDir());
    });
    // [window, path]: the window saved as a picture.
    dispatcher.registerFunction("Quick.screenshot", [](const QJsonArray &args, QString &error) {
        QQuickWindow *window = EkTest::shownWindow(args.at(0).toString());
        if (!window || !window->grabWindow().save(args.at(1).toString()))
            error = QStringLiteral("no screenshot of %1").arg(args.at(0).toString());
        return QJsonValue(error.isEmpty());
    });
    // []: the conversation list's entries and its unread ones ({"caption", "content", "unread"} each), and
    // whether the tray blinks.
    dispatcher.registerFunction("Quick.conversations", [](const QJsonArray &, QString &) {
        MessageListController *messages = MessageListController::getInstance();
        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        return QJsonValue(QJsonObject { { QStringLiteral("entries"), conversationRows(messages->model()) },
            { QStringLiteral("unreadEntries"), conversationRows(messages->unReadModel()) },
            { QStringLiteral("blinking"), tray && tray->blinkTimer() && tray->blinkTimer()->isActive() } });
    });
    dispatcher.registerFunction("peer.quit", [](const QJsonArray &, QString &) {
        QMetaObject::invokeMethod(qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
        return QJsonValue(true);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    EkTest::installCrashTrace();
    QSettings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("model/showwidget"), false);
    SingleApplication application(argc, argv);
    if (application.isRunning())
        return 1;
    ShellStartup::prepare(application);

    PeerDispatcher dispatcher([](const QJsonObject &line) { StdioChannel::writeLine(line); });
    registerQuickCalls(dispatcher);
    registerWidgetCalls(dispatcher);
    // Calls that come before the interface is up wait for it.
    StdioChannel channel;
    QList<QByteArray> early;
    bool ready = false;
    QObject::connect(&channel, &StdioChannel::lineReceived, &application, [&](const QByteArray &line) {
        if (ready)
            StdioChannel::writeLine(dispatcher.handleLine(line));
        else
            early.append(line);
    });
    QObject::connect(&application, &SingleApplication::globalInitDone, &application, [&] {
        dispatcher.registerObject(QStringLiteral("OrgArchController"), OrgArchController::getInstance());
        dispatcher.registerObject(QStringLiteral("PlanController"), PlanController::getInstance());
        dispatcher.registerObject(QStringLiteral("ScheduleController"), ScheduleController::getInstance());
        dispatcher.registerObject(QStringLiteral("OrgCrmRelatedController"), OrgCrmRelatedController::getInstance());
        dispatcher.registerObject(QStringLiteral("EkAudioTools"), EKSDK_NAMESPACE::EkAudioTools::getInstance());
        dispatcher.registerObject(QStringLiteral("CircleController"), CircleController::getInstance());
        // Each message the library hands the chat controller, once the controller has handled it (a
        // text is stored at the end of the pass it came in: said after that).
        QObject::connect(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::onGetMessage,
            &application, [&application](const EKSDK_NAMESPACE::EkMessageArgs &args) {
                const QString uuid = args.uuid.toString();
                QMetaObject::invokeMethod(
                    &application,
                    [uuid] {
                        StdioChannel::writeLine(QJsonObject { { QStringLiteral("signal"), QStringLiteral("Quick.received") },
                            { QStringLiteral("args"), QJsonArray { uuid } } });
                    },
                    Qt::QueuedConnection);
            });
        ready = true;
        StdioChannel::writeLine(QJsonObject { { QStringLiteral("ready"), true } });
        for (const QByteArray &line : qAsConst(early))
            StdioChannel::writeLine(dispatcher.handleLine(line));
        early.clear();
    });
    QObject::connect(&channel, &StdioChannel::closed, &application, [] { QApplication::exit(0); });
    return application.exec();
}
