#include "calendarcontroller.h"
#include "crashtrace.h"
#include "cdatabase.h"
#include "chatcontrollerwidget.h"
#include "conversationrows.h"
#include "core.h"
#include "datamanager.h"
#include "diarycontroller.h"
#include "ekglobal.h"
#include "ekmessage.h"
#include "filelistmodel.h"
#include "filesharecontroller.h"
#include "filesharetreemodel.h"
#include "messagelistcontroller.h"
#include "orgarchcontroller.h"
#include "peerdispatcher.h"
#include "shellteardown.h"
#include "sdkdatamanager.h"
#include "stdiochannel.h"
#include "urlcatcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QUrl>

// A second client running the program's own controllers (ekvoapp) in a process of its own,
// driven by JSON lines like ekvo-testpeer: the controllers' invokable methods and signals, and the
// calls below for what is no plain invokable.
namespace {

const int kBurstSlice = 100;

void writeSignal(const char *name, const QJsonArray &args)
{
    StdioChannel::writeLine(QJsonObject { { "signal", name }, { "args", args } });
}

FileShareController *fileShare()
{
    return FileShareController::getInstance();
}

QJsonArray listing()
{
    auto *tree = static_cast<FileShareTreeModel *>(fileShare()->getFileShareTreeModel());
    QJsonArray rows;
    for (int row = 0; row < tree->rowCount(); ++row)
        rows.append(QJsonObject::fromVariantMap(tree->index(row, 0).data(FileShareTreeModel::ModelDataRole).toMap()));
    return rows;
}

QJsonArray transferRows(int mode)
{
    QJsonArray rows;
    auto *list = static_cast<FileListModel *>(fileShare()->getFileModel(QString(), mode));
    for (int row = 0; list && row < list->rowCount(); ++row) {
        const QModelIndex at = list->index(row);
        rows.append(QJsonObject { { "transid", at.data(FileListModel::TransIdRole).toInt() },
            { "localname", at.data(FileListModel::LocalNameRole).toString() },
            { "speed", at.data(FileListModel::SpeedRole).toString() },
            { "filepath", at.data(FileListModel::FilePathRole).toString() } });
    }
    return rows;
}

QJsonArray records()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.exec("select id, filename, filestate, filepath, fileremotename from filesharemsg order by id");
    QJsonArray rows;
    while (query.next())
        rows.append(QJsonObject { { "id", query.value(0).toInt() }, { "filename", query.value(1).toString() },
            { "filestate", query.value(2).toInt() }, { "filepath", query.value(3).toString() },
            { "remotename", query.value(4).toString() } });
    return rows;
}

// A statement on the main thread's connection (the one the chat controller stores through): its
// rows as arrays of texts.
QJsonValue runSql(const QString &sql, QString &error)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    if (!query.exec(sql)) {
        error = query.lastError().text();
        return QJsonValue();
    }
    QJsonArray rows;
    while (query.next()) {
        QJsonArray row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i).toString());
        rows.append(row);
    }
    return rows;
}

void registerCalls(PeerDispatcher &dispatcher)
{
    // What the program opens is noted, never handed to the desktop.
    static UrlCatcher opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    dispatcher.registerFunction("Program.opened", [](const QJsonArray &, QString &) {
        QJsonArray urls;
        for (const QUrl &url : qAsConst(opened.opened))
            urls.append(url.toString());
        return QJsonValue(urls);
    });
    // [login port, file-server port, user number, password]; the answer is the signal
    // OrgArchController.loginOrgResult.
    dispatcher.registerFunction("Program.logIn", [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 4, error))
            return QJsonValue();
        auto *library = EKSDK_NAMESPACE::DataManager::getInstance();
        library->loginHost = QStringLiteral("127.0.0.1");
        library->loginPort = quint16(args.at(0).toInt());
        library->fileServerHost = QStringLiteral("127.0.0.1");
        library->fileServerPort = quint16(args.at(1).toInt());
        OrgArchController::getInstance()->loginOrg(QVariantMap { { "userno", args.at(2).toString() },
            { "orgid", "1001" }, { "password", args.at(3).toString() }, { "rememberpassword", false },
            { "autologin", false }, { "clearAll", true } });
        return QJsonValue(true);
    });
    dispatcher.registerFunction("peer.quit", [](const QJsonArray &, QString &) {
        QMetaObject::invokeMethod(qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
        return QJsonValue(true);
    });
    dispatcher.registerFunction("Program.sql", [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 1, error))
            return QJsonValue();
        return runSql(args.at(0).toString(), error);
    });
    // Each message the library hands the chat controller, once the controller has handled it (a
    // text is stored at the end of the pass it came in: said after that).
    QObject::connect(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::onGetMessage, qApp,
        [](const EKSDK_NAMESPACE::EkMessageArgs &args) {
            const QJsonArray received { args.uuid.toString(), args.msg };
            QMetaObject::invokeMethod(
                qApp, [received] { writeSignal("Program.received", received); }, Qt::QueuedConnection);
        });
    // [addressee's account number, count, prefix]: texts "<prefix> 1" ... sent through the chat
    // controller, as its send button does, after the answer, kBurstSlice at a time (the peer answers
    // calls between slices); the signals Program.burstProgress [sent] after each slice and
    // Program.burstSent [count] after the last.
    dispatcher.registerFunction("Program.sendBurst", [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 3, error))
            return QJsonValue();
        const QString to = QString::number(args.at(0).toInt());
        const int count = args.at(1).toInt();
        const QString prefix = args.at(2).toString();
        auto *slices = new QTimer(qApp);
        QObject::connect(slices, &QTimer::timeout, slices, [slices, to, count, prefix, sent = 0]() mutable {
            for (const int end = qMin(count, sent + kBurstSlice); sent < end;)
                ChatControllerWidget::getInstance()->sendMsg(to, QStringLiteral("%1 %2").arg(prefix).arg(++sent));
            writeSignal("Program.burstProgress", { sent });
            if (sent < count)
                return;
            writeSignal("Program.burstSent", { count });
            slices->deleteLater();
        });
        slices->start(0);
        return QJsonValue(true);
    });
    dispatcher.registerFunction("Program.listing", [](const QJsonArray &, QString &) { return QJsonValue(listing()); });
    // The conversation list and its unread entries ({"caption", "content", "unread"} each).
    dispatcher.registerFunction("Program.conversations", [](const QJsonArray &, QString &) {
        MessageListController *messages = MessageListController::getInstance();
        return QJsonValue(QJsonObject { { "entries", conversationRows(messages->model()) },
            { "unreadEntries", conversationRows(messages->unReadModel()) } });
    });
    dispatcher.registerFunction("Program.records", [](const QJsonArray &, QString &) { return QJsonValue(records()); });
    // What 传输记录 lists: "filename:filestate" per row of the records' list model, newest first.
    dispatcher.registerFunction("Program.transferRecords", [](const QJsonArray &, QString &) {
        auto *list = qobject_cast<QAbstractItemModel *>(fileShare()->getFTShareMsgModel());
        const QHash<int, QByteArray> roles = list ? list->roleNames() : QHash<int, QByteArray>();
        QJsonArray rows;
        for (int row = 0; list && row < list->rowCount(); ++row) {
            const QModelIndex at = list->index(row, 0);
            rows.append(at.data(roles.key("filename")).toString() + QLatin1Char(':')
                + at.data(roles.key("filestate")).toString());
        }
        return QJsonValue(rows);
    });
    dispatcher.registerFunction("Program.transfers", [](const QJsonArray &args, QString &) {
        return QJsonValue(transferRows(args.at(0).toInt()));
    });
    dispatcher.registerFunction("Program.defaultDir", [](const QJsonArray &, QString &) {
        return QJsonValue(Core::getInstance()->getDefaultDir());
    });
    // [room id, [local paths], share type, share users]
    dispatcher.registerFunction("Program.sendFiles", [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 4, error))
            return QJsonValue();
        QList<QUrl> urls;
        for (const QJsonValue &path : args.at(1).toArray())
            urls << QUrl::fromLocalFile(path.toString());
        fileShare()->sendFiles(args.at(0).toString(), urls, args.at(2).toInt(), 0, args.at(3).toVariant());
        return QJsonValue(true);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    EkTest::installCrashTrace();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ekvo-programpeer"));
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext(QStringLiteral("programpeer"));
    CDatabase::getInstance();
    // The widget interface's chat controller stores and acknowledges what arrives.
    ChatControllerWidget::getInstance();

    PeerDispatcher dispatcher([](const QJsonObject &line) { StdioChannel::writeLine(line); });
    dispatcher.registerObject(QStringLiteral("FileShareController"), fileShare());
    dispatcher.registerObject(QStringLiteral("OrgArchController"), OrgArchController::getInstance());
    dispatcher.registerObject(QStringLiteral("DiaryController"), DiaryController::getInstance());
    dispatcher.registerObject(QStringLiteral("CalendarController"), CalendarController::getInstance());
    dispatcher.registerObject(QStringLiteral("CDatabase"), CDatabase::getInstance());
    dispatcher.converters().registerRecord<QUrl>([](const QUrl &url) { return QJsonValue(url.toString()); },
        [](const QJsonValue &json) { return QUrl(json.toString()); });
    registerCalls(dispatcher);

    StdioChannel channel;
    QObject::connect(&channel, &StdioChannel::lineReceived, &app,
        [&dispatcher](const QByteArray &line) { StdioChannel::writeLine(dispatcher.handleLine(line)); });
    QObject::connect(&channel, &StdioChannel::closed, &app, [] { QApplication::exit(0); });
    const int status = app.exec();
    ShellTeardown::beforeApplicationEnds();
    return status;
}
