/*
 * Keeps the session's values in memory, hands out message ids and builds the paths of the
 * program's folders. An init method must run before the matching create method, because the
 * counters start at 0 and only the init methods read the stored ids. Folder getters work out their
 * path once but check or create the folder on every call, and pass on an empty text when that
 * fails. Download names come from a search that tries one candidate after another until none
 * exists under that name.
 */
#include "datamanager.h"

#include "cdatabase.h"
#include "ekpaths.h"
#include "ektransferpath.h"
#include "shellplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlTableModel>
#include <climits>

using EKSDK_NAMESPACE::EkContact;
using EKSDK_NAMESPACE::EkPaths;

namespace {

// The highest id stored in a table, as its table model answers it; 0 without one.
int storedMaxId(const QString &table)
{
    QObject *model = CDatabase::getInstance()->getModel(table);
    int id = 0;
    // The id keeps its 0 when there is no model or the call cannot be made, so the counter then
    // starts from the given value alone.
    if (model)
        QMetaObject::invokeMethod(model, "getMsgId", Qt::DirectConnection, Q_RETURN_ARG(int, id));
    return id;
}

QString belowRoot(const char *suffix)
{
    return QDir::toNativeSeparators(EkPaths::appRoot() + QLatin1String(suffix));
}

} // namespace

DataManager::DataManager() = default;

DataManager::~DataManager() = default;

void DataManager::setMyself(const EkContact &contact)
{
    m_myself = contact;
}

EkContact *DataManager::getMyself()
{
    // Points at the member itself, not a copy: a change through it changes the session's user, and
    // a later setMyself shows through a pointer already held.
    return &m_myself;
}

QString DataManager::myselfText()
{
    return m_myself.ekid == 0 ? QString() : QString::number(m_myself.ekid);
}

void DataManager::setAdministrator(const bool &administrator)
{
    m_administrator = administrator;
}

bool DataManager::Administrator() const
{
    return m_administrator;
}

void DataManager::setOrgId(const QString &orgId)
{
    m_orgId = orgId;
}

QString DataManager::orgId() const
{
    return m_orgId;
}

void DataManager::setOrgName(const QString &orgName)
{
    m_orgName = orgName;
}

QString DataManager::orgName() const
{
    return m_orgName;
}

int DataManager::nextFrom(int highest)
{
    // Adding one to INT_MAX would overflow, which is undefined for int, so the counter stays
    // there.
    return highest == INT_MAX ? INT_MAX : highest + 1;
}

int DataManager::take(int &counter)
{
    // INT_MAX marks a used-up counter and is not handed out; the last id given is INT_MAX - 1. The
    // reference makes the increment land in the caller's member.
    if (counter == INT_MAX)
        return 0;
    return counter++;
}

void DataManager::initMsgId(int value)
{
    // Taking the larger value avoids reusing an id when either side is ahead: stored 41 and given
    // 57 make 58 the first id, with 59 left in the counter.
    m_msgId = nextFrom(qMax(storedMaxId(QStringLiteral("msgrecord")), value));
}

void DataManager::initCircleMsgId(int value)
{
    m_circleMsgId = nextFrom(qMax(storedMaxId(QStringLiteral("circlemsg")), value));
}

void DataManager::initOrgMsgId(int value)
{
    m_orgMsgId = nextFrom(qMax(storedMaxId(QStringLiteral("notification")), value));
}

int DataManager::createMsgId()
{
    return take(m_msgId);
}

int DataManager::createCircleMsgId()
{
    return take(m_circleMsgId);
}

int DataManager::createOrgMsgId()
{
    return take(m_orgMsgId);
}

QUuid DataManager::createNewMsgId()
{
    return QUuid::createUuid();
}

QString DataManager::getPathAutoCreate(QString path)
{
    if (path.isEmpty())
        return QString();
    return EkPaths::makeFolder(path) ? path : QString();
}

QString DataManager::getEkvoDir()
{
    static const QString path = EkPaths::appRoot();
    return getPathAutoCreate(path);
}

QString DataManager::getDatabaseDir()
{
    static const QString path = belowRoot("/data");
    return getPathAutoCreate(path);
}

QString DataManager::getFileDir()
{
    static const QString path = belowRoot("/file");
    return getPathAutoCreate(path);
}

QString DataManager::getImageDir()
{
    static const QString path = belowRoot("/image");
    return getPathAutoCreate(path);
}

QString DataManager::getTempDir()
{
    static const QString path = belowRoot("/cache");
    return getPathAutoCreate(path);
}

QString DataManager::getLogDir()
{
    static const QString path = belowRoot("/log");
    return getPathAutoCreate(path);
}

QString DataManager::getConfigDir()
{
    static const QString path = belowRoot("/config");
    return getPathAutoCreate(path);
}

QString DataManager::getMapDir()
{
    static const QString path = belowRoot("/map");
    return getPathAutoCreate(path);
}

QString DataManager::getConfigFile()
{
    return EkPaths::configFile();
}

QString DataManager::getDatabaseFile()
{
    // Named in its folder even when the folder cannot be made: the open then fails there.
    static const QString path = belowRoot("/data/ekvo.db");
    // Called only to create the folder; its result is dropped.
    getDatabaseDir();
    return path;
}

QString DataManager::getApplicationFilePath()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString DataManager::getEkvoDownLoadDir()
{
    static const QString path = [] {
        // An empty root must stay empty, or the suffix alone would name a folder at the top of the
        // file system.
        const QString root = ShellPlatform::downloadRoot();
        return root.isEmpty() ? QString() : QDir::toNativeSeparators(root + QStringLiteral("/EkvoDownload"));
    }();
    return getPathAutoCreate(path);
}

QString DataManager::getDefaultDir()
{
    const QString download = getEkvoDownLoadDir();
    // The fallback can be empty too, when the file folder cannot be made.
    return download.isEmpty() ? getFileDir() : download;
}

namespace {

// The next name to try after an existing one: "(1)" after the base name (up to the first dot),
// or a one-digit "(n)" there replaced by the next number.
QString nextFreeName(const QFileInfo &taken, int &n)
{
    QString baseName = taken.baseName();
    const QString suffix = taken.completeSuffix();
    const int open = baseName.lastIndexOf(QLatin1Char('('));
    const int close = baseName.lastIndexOf(QLatin1Char(')'));
    // True only for one character between brackets at the very end. For "a(1).tar.gz" the base is
    // "a(1)", with open 1, close 3 and length 4; n goes from 1 to 2 and the result is
    // "a(2).tar.gz". The new number comes from n, not from the character replaced.
    if (open >= 0 && baseName.length() == open + 3 && baseName.length() == close + 1) {
        ++n;
        baseName.replace(open + 1, 1, QString::number(n));
    } else {
        baseName += QStringLiteral("(1)");
    }
    return suffix.isEmpty() ? baseName : baseName + QLatin1Char('.') + suffix;
}

} // namespace

QUrl DataManager::getDownLoadFileUrl(QUrl url)
{
    using EKSDK_NAMESPACE::EkTransferPath;
    const QFileInfo asked(QDir::toNativeSeparators(url.toLocalFile()));
    const QString folder = asked.dir().path();
    const int limit = EkTransferPath::nameLimit(folder);
    // A name the file system cannot hold is shortened first; when a marker would push a name past
    // the limit, the markers go on a shortened name, (1), (2) ..., each one a new name.
    const QString name = EkTransferPath::fittedName(asked.fileName(), limit);
    // The URL is rebuilt only for a shortened name, so a name that fits and is free comes back
    // exactly as passed in.
    if (name != asked.fileName())
        url = QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
    int n = 1;
    // Stays 0 while marked names fit the limit; once above 0, the loop no longer uses
    // nextFreeName.
    int marker = 0;
    for (;;) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        // Nothing is created here, so the caller must create the file before asking for the same
        // name again, or it gets the same answer.
        if (!QFileInfo::exists(path))
            return url;
        QString next = marker == 0 ? nextFreeName(QFileInfo(path), n) : QString();
        // Each marker is put on the fitted original name, not on the last try, so markers do not
        // pile up: "(1)" first, then "(2)" on the next round.
        if (marker > 0 || EkTransferPath::nameBytes(next) > limit)
            next = EkTransferPath::fittedName(name, limit, QStringLiteral("(%1)").arg(++marker));
        url = QUrl::fromLocalFile(folder + QLatin1Char('/') + next);
    }
}
