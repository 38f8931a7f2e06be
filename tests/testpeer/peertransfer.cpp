/*
 * Gives tests the means to run file transfers and check their outcome from outside the peer.
 * Beside the EkFileTrans object it registers functions of two kinds: some set or report the
 * session data that transfers depend on, others create files, folders and links and describe what
 * is on disk. The file functions resolve their paths in pathFrom and, where they describe a file,
 * go through infoOf, so that results from different calls can be compared field by field. Failures
 * are reported through the error string, not through the returned value.
 */
#include "peertransfer.h"

#include "ekfiletrans.h"
#include "ekfiletransitem.h"
#include "ekmetatypes.h"
#include "peerconverters.h"
#include "peerdispatcher.h"
#include "sdkdatamanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using namespace EKSDK_NAMESPACE;

namespace {

// Patterns are written in pieces of 1 MiB, so that a large file is not built in memory first.
const qint64 kBlock = 1 << 20;

QString pathFrom(const QJsonValue &value)
{
    const QString path = value.toString();
    // Relative paths start at the home folder, not at the working folder. A value that is no
    // string reads as empty and so names the home folder itself.
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path)
                                      : QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + path);
}

QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the device in pieces up to its end. An empty file still has a hash, so an empty result
    // means that the file could not be opened.
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QJsonObject infoOf(const QString &path)
{
    // QFileInfo follows symbolic links: a link to a file is described by the file's size and hash,
    // and a link whose target is missing has exists false.
    const QFileInfo info(path);
    const bool file = info.isFile();
    // A directory reports size 0 and no hash, since its own size depends on the file system.
    return { { QStringLiteral("path"), path }, { QStringLiteral("exists"), info.exists() },
        { QStringLiteral("dir"), info.isDir() }, { QStringLiteral("size"), double(file ? info.size() : 0) },
        { QStringLiteral("md5"), file ? md5Of(path) : QString() } };
}

// The same bytes for the same seed and size, in every peer.
bool writePattern(const QString &path, qint64 size, quint32 seed, QString &error)
{
    // Missing parent folders are made first, because opening a file does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Unsigned arithmetic wraps at 2^32, which makes the sequence the same on every platform.
    // Changing any of these constants changes the bytes for every seed, and peers built
    // differently would no longer agree.
    quint32 state = seed * 2654435761u + 1;
    QByteArray block;
    for (qint64 written = 0; written < size; written += block.size()) {
        // The last block is cut to the rest: 2621440 bytes are written as 1048576, 1048576 and
        // 524288. For size 0 the loop does not run and an empty file remains.
        block.resize(int(qMin(kBlock, size - written)));
        for (char &byte : block) {
            // The state carries over from block to block, so the content does not depend on
            // kBlock. Seed 0 starts with state 1, which becomes 1015568748, and its top byte gives
            // 60 as the first byte. The top byte is used because the low bits of such a generator
            // repeat after short periods.
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        if (file.write(block) != block.size()) {
            error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
}

QJsonArray treeOf(const QString &root)
{
    QJsonArray entries;
    QStringList paths;
    // Hidden and system entries are listed too, so that a comparison of two trees does not
    // overlook them. Linked directories are listed but not entered.
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // The iterator promises no order, so sorting makes equal trees give equal arrays. Whole paths
    // are compared by character: "a-b" comes before "a/x", because '-' sorts before '/'.
    std::sort(paths.begin(), paths.end());
    const QDir base(root);
    for (const QString &path : paths) {
        QJsonObject entry = infoOf(path);
        entry.remove(QStringLiteral("exists"));
        // Relative to the root, so that trees under different roots can be compared.
        entry.insert(QStringLiteral("path"), base.relativeFilePath(path));
        entries.append(entry);
    }
    return entries;
}

void registerSessionData(PeerDispatcher &dispatcher)
{
    dispatcher.registerFunction(
        QStringLiteral("DataManager.setFileServer"), [](const QJsonArray &args, QString &error) {
            if (!PeerDispatcher::expectArguments(args, 2, error))
                return QJsonValue();
            // Anything but an integer becomes -1 and fails the range check. The check has to come
            // before the cast to quint16, which would turn 65536 into 0.
            const int port = args.at(1).toInt(-1);
            if (args.at(0).toString().isEmpty() || port < 1 || port > 65535) {
                error = QStringLiteral("expects a host and a port number");
                return QJsonValue();
            }
            DataManager::getInstance()->fileServerHost = args.at(0).toString();
            DataManager::getInstance()->fileServerPort = quint16(port);
            // Success returns a null value just as failure does; only the error string tells them
            // apart.
            return QJsonValue();
        });
    dispatcher.registerFunction(QStringLiteral("DataManager.fileSession"), [](const QJsonArray &, QString &) {
        DataManager *data = DataManager::getInstance();
        return QJsonValue(QJsonObject { { QStringLiteral("orgId"), data->orgIdText.get() },
            { QStringLiteral("ekid"), double(data->user.get().getEkid()) },
            { QStringLiteral("fileServerHost"), data->fileServerHost.get() },
            { QStringLiteral("fileServerPort"), int(data->fileServerPort) },
            { QStringLiteral("loginState"), int(data->loginState) } });
    });
}

void registerFileCalls(PeerDispatcher &dispatcher)
{
    dispatcher.registerFunction(QStringLiteral("peer.writeFile"), [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 3, error))
            return QJsonValue();
        const QString path = pathFrom(args.at(0));
        const double size = args.at(1).toDouble(-1);
        // A size that is no number reads as -1 and is refused before writePattern runs, so no file
        // is touched. A fraction is cut off: 10.7 writes 10 bytes.
        if (size < 0 || !writePattern(path, qint64(size), quint32(args.at(2).toInt()), error)) {
            // writePattern fills in the error when it fails, so an empty one here means that the
            // size was refused.
            if (error.isEmpty())
                error = QStringLiteral("expects a size of 0 or more");
            return QJsonValue();
        }
        QJsonObject info = infoOf(path);
        info.remove(QStringLiteral("exists"));
        info.remove(QStringLiteral("dir"));
        return QJsonValue(info);
    });
    dispatcher.registerFunction(QStringLiteral("peer.makeDir"), [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 1, error))
            return QJsonValue();
        const QString path = pathFrom(args.at(0));
        // mkpath also succeeds when the folder is already there, so repeating the call is no
        // error.
        if (!QDir().mkpath(path))
            error = QStringLiteral("cannot make %1").arg(path);
        return QJsonValue(QJsonObject { { QStringLiteral("path"), path } });
    });
    // A symbolic link at the second path to the first.
    dispatcher.registerFunction(QStringLiteral("peer.makeLink"), [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 2, error))
            return QJsonValue();
        const QString target = pathFrom(args.at(0));
        const QString link = pathFrom(args.at(1));
        // Both paths are absolute by now, so the link does not depend on the folder it lies in.
        // Only the link's parent folder is created, not the target.
        if (!QDir().mkpath(QFileInfo(link).absolutePath()) || !QFile::link(target, link))
            error = QStringLiteral("cannot link %1 to %2").arg(link, target);
        return QJsonValue(QJsonObject { { QStringLiteral("path"), link } });
    });
    dispatcher.registerFunction(QStringLiteral("peer.fileInfo"), [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 1, error))
            return QJsonValue();
        // A missing path is an ordinary answer with exists false, not an error.
        return QJsonValue(infoOf(pathFrom(args.at(0))));
    });
    dispatcher.registerFunction(QStringLiteral("peer.tree"), [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 1, error))
            return QJsonValue();
        return QJsonValue(treeOf(pathFrom(args.at(0))));
    });
}

} // namespace

void PeerTransfer::registerConverters(PeerConverters &converters)
{
    ekRegisterMetaType<EkFileTransItem>("EkFileTransItem");
    // Only the direction to JSON is given, with the keys taken from the item's own variant map.
    converters.registerRecord<EkFileTransItem>(
        [](const EkFileTransItem &item) { return QJsonValue(QJsonObject::fromVariantMap(item.toVariantMap())); });
}

void PeerTransfer::registerObjects(PeerDispatcher &dispatcher)
{
    dispatcher.registerObject(QStringLiteral("EkFileTrans"), EkFileTrans::getInstance());
}

void PeerTransfer::registerFunctions(PeerDispatcher &dispatcher)
{
    registerSessionData(dispatcher);
    registerFileCalls(dispatcher);
}
