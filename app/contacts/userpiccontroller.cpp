/*
 * Finds the picture of an account in the local "userpic" table and asks the service for it when it
 * is missing or marked as changed. Look-ups return at once with what is stored or a default; the
 * answer comes later to slot_onRecvEmpPic, which caches the file, updates the table and signals
 * the views to look again. Own pictures go the other way through saveUserPic or saveSysPic, and a
 * successful upload is fetched back by the same route. The set m_askedAgain keeps repeated
 * look-ups from repeating a request for a changed picture.
 */
#include "userpiccontroller.h"

#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ekenterprise.h"
#include "orgarchcontroller.h"
#include "userpictablemodel.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

using EKSDK_NAMESPACE::EkEnterprise;

// One default picture in three spellings: a URL for locations that are stored or signalled, a
// resource path for code that loads images itself, and a relative path for the "qml" category.
// They must keep naming the same file.
const char *const UserPicController::DefaultPicUrl
    = "qrc:///qml/ekvo/components/images/userpic/default-userpic-person.png";
const char *const UserPicController::DefaultPicResource = ":qml/ekvo/components/images/userpic/default-userpic-person.png";
const char *const UserPicController::DefaultPicRelative = "components/images/userpic/default-userpic-person.png";

namespace {

const QString QrcScheme = QStringLiteral("qrc:///");
const QString FileScheme = QStringLiteral("file:///");
const QString QmlCategory = QStringLiteral("qml");
// An account of exactly this many characters is taken for a phone number and translated before the
// look-up.
const int PhoneLength = 11;
// The first two are values of "type" in a picture answer: with 0 the bytes are the image itself,
// with 2 they spell the number of a built-in picture. ChangedSince is a "type" of the list request
// instead.
const int PictureAnswer = 0;
const int BuiltInAnswer = 2;
const int ChangedSince = 1;

bool isNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Gives an empty string for anything that is not a file URL, such as a qrc location or an empty
// one; callers use that as the sign of no local file.
QString localFileOf(const QString &location)
{
    return QUrl(location).toLocalFile();
}

} // namespace

UserPicController::UserPicController(QObject *parent)
    : QObject(parent)
    , m_enterprise(EkEnterprise::getInstance())
{
    // Requests return nothing themselves: their results arrive through these three signals.
    connect(m_enterprise, &EkEnterprise::editEmpPicResult, this, &UserPicController::slot_onEditEmpPicResult);
    connect(m_enterprise, &EkEnterprise::recvEmpPic, this, &UserPicController::slot_onRecvEmpPic);
    connect(m_enterprise, &EkEnterprise::recvEmpPicList, this, &UserPicController::slot_onRecvEmpPicList);
}

UserPicController::~UserPicController() = default;

// Null when the table is absent or of another class, so callers test it before use.
UserPicTableModel *UserPicController::picModel() const
{
    return qobject_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("userpic")));
}

// Looks the number up among the employees of one organisation. Without the table or a match the
// number itself comes back, and the caller goes on with it as the account.
QString UserPicController::accountOfPhone(const QString &phone, const QString &orgid) const
{
    CSqlTableModel *employees = CDatabase::getInstance()->getModel(QStringLiteral("emp"));
    if (!employees)
        return phone;
    const QHash<int, QByteArray> names = employees->roleNames();
    // The role numbers are found by column name, so this does not depend on the order of the
    // table's columns.
    const int orgRole = names.key("orgid"), phoneRole = names.key("phone"), ekidRole = names.key("ekid");
    const QMap<int, QVariant> row = employees->selectOneRow({ ekidRole }, { { orgRole, orgid }, { phoneRole, phone } });
    return row.isEmpty() ? phone : row.value(ekidRole).toString();
}

QString UserPicController::getUserPic(QString strEkid, QString strOrgid, QString category)
{
    const bool forQml = category == QmlCategory;
    UserPicTableModel *model = picModel();
    if (model && !strEkid.isEmpty() && !strOrgid.isEmpty()) {
        // The translated account replaces the argument, so the requests further down also name the
        // account and not the phone.
        if (strEkid.size() == PhoneLength)
            strEkid = accountOfPhone(strEkid, strOrgid);
        const QMap<int, QVariant> row = model->picRow(strOrgid, strEkid);
        const QString location = row.value(UserPicTableModel::UserPicRole).toString();
        QString usable;
        if (location.startsWith(QrcScheme))
            usable = forQml ? location : QLatin1Char(':') + location.mid(QrcScheme.size());
        else if (location.startsWith(FileScheme) && QFileInfo::exists(localFileOf(location)))
            usable = forQml ? location : localFileOf(location);
        const bool changed = row.value(UserPicTableModel::VersionRole).toInt() == 1;
        // The old picture is still returned while the new one is on its way. A caller outside QML
        // with nothing usable is left out, because getUserpicFromLocal below sends the request and
        // a second would be wasted.
        if (changed && (forQml || !usable.isEmpty()))
            askAgain(strEkid);
        if (!usable.isEmpty())
            return usable;
    }
    // A QML caller gets the default without a request for the missing picture; other callers
    // trigger one on the way out.
    if (forQml)
        return QLatin1String(DefaultPicRelative);
    getUserpicFromLocal(strEkid, 0, false);
    return QLatin1String(DefaultPicResource);
}

QString UserPicController::getUserpicFromLocal(QString strEkid, int packid, bool isSelected)
{
    const QVariantMap request { { QStringLiteral("getekid"), strEkid }, { QStringLiteral("packid"), packid },
        { QStringLiteral("type"), 0 } };
    UserPicTableModel *model = picModel();
    const QMap<int, QVariant> row
        = model ? model->picRow(DataManager::getInstance()->orgId(), strEkid) : QMap<int, QVariant>();
    QString location;
    if (row.isEmpty()) {
        if (!isSelected)
            getEmpPic(request);
    } else {
        location = row.value(UserPicTableModel::UserPicRole).toString();
        // With isSelected set, neither an unknown account nor a changed picture leads to a
        // request; a known account without a local file still does.
        const bool stale = row.value(UserPicTableModel::VersionRole).toInt() == 1 && !isSelected;
        const QString file = localFileOf(location);
        if (stale || file.isEmpty() || !QFileInfo::exists(file))
            getEmpPic(request);
    }
    return location.isEmpty() ? QLatin1String(DefaultPicUrl) : location;
}

QString UserPicController::getLoginUserPic()
{
    UserPicTableModel *model = picModel();
    return model ? model->getLoginUserPic() : QLatin1String(DefaultPicUrl);
}

void UserPicController::getEmpPic(QVariantMap variant)
{
    // Drops the request without any sign to the caller, so no updateUserpic may be expected from
    // it.
    if (OrgArchController::getInstance()->getType() != 0)
        return;
    m_enterprise->getEmpPic(variant);
}

void UserPicController::askAgain(const QString &ekid)
{
    // Views look a picture up again and again, and its row stays marked as changed until the
    // answer is stored; without this set each look-up would send another request.
    // slot_onRecvEmpPic takes the account out again.
    if (m_askedAgain.contains(ekid))
        return;
    m_askedAgain.insert(ekid);
    getEmpPic({ { QStringLiteral("getekid"), ekid }, { QStringLiteral("packid"), 0 }, { QStringLiteral("type"), 0 } });
}

void UserPicController::noteChange()
{
    // Counted before the signal, so a slot called directly by it already finds the new number.
    ++m_changes;
    emit picturesChanged();
}

void UserPicController::markChanged(const QString &orgid, const QString &ekid)
{
    UserPicTableModel *model = picModel();
    // The views are told only if the table reports a change, which spares them a pointless round
    // of look-ups.
    if (model && model->markChanged(orgid, ekid))
        noteChange();
}

void UserPicController::getEmpPicList(int type)
{
    // A picture asked for and lost with an earlier session is asked for again.
    m_askedAgain.clear();
    QVariantMap request { { QStringLiteral("type"), type } };
    // Only this type carries a date, and an empty one when there is no table.
    if (type == ChangedSince) {
        UserPicTableModel *model = picModel();
        request.insert(QStringLiteral("lastdate"), model ? model->getUpdateLastDate() : QString());
    }
    m_enterprise->getEmpPicList(request);
}

QString UserPicController::cachePicture(
    const QByteArray &bytes, const QString &ekid, const QString &orgid, const QString &stored)
{
    const QString folder = DataManager::getInstance()->getImageDir();
    // The numbers come from the service and name a file in the cache: digits only.
    if (folder.isEmpty() || !isNumber(ekid) || !isNumber(orgid))
        return stored;
    // "<ekid>_<orgid>_<ms>.png": the separators keep one account's names apart from another's.
    const QString prefix = ekid + QLatin1Char('_') + orgid + QLatin1Char('_');
    // The time gives each new picture a new URL. Under an unchanged one, QML's image cache could
    // go on showing the old picture.
    const QString name = prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".png");
    const QString path = folder + QDir::separator() + name;
    const QImage image = QImage::fromData(bytes);
    // The new file must be on disk before any old one is deleted. Bytes that are no image, or a
    // failed save, therefore leave the stored picture in place and still valid.
    if (image.isNull() || !image.save(path) || !QFileInfo::exists(path))
        return stored;
    const QRegularExpression older(
        QLatin1Char('^') + QRegularExpression::escape(prefix) + QStringLiteral("[0-9]+\\.png$"));
    // The wildcard narrows the listing and the expression then insists on digits up to ".png". For
    // account 12 in organisation 3, "12_3_1700.png" goes, while "12_3_copy.png" stays, as does the
    // file just written.
    for (const QString &entry : QDir(folder).entryList({ prefix + QLatin1Char('*') }, QDir::Files)) {
        if (entry != name && older.match(entry).hasMatch())
            QFile::remove(folder + QDir::separator() + entry);
    }
    // A file of the older naming that the row still names.
    if (QUrl(stored).toLocalFile() != path)
        UserPicTableModel::removeCachedFile(stored);
    return QUrl::fromLocalFile(path).toString();
}

void UserPicController::slot_onRecvEmpPic(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const int type = answer.value(QStringLiteral("type")).toInt();
    const int packid = answer.value(QStringLiteral("packid")).toInt();
    const QString ekid = answer.value(QStringLiteral("getekid")).toString();
    const QByteArray bytes = answer.value(QStringLiteral("name")).toByteArray();
    const QString orgid = answer.value(QStringLiteral("orgid")).toString();
    UserPicTableModel *model = picModel();
    if (!model)
        return;
    // The old row is read before anything is written: it supplies the fallback for cachePicture
    // and the comparison that decides whether to store.
    const QMap<int, QVariant> row = model->picRow(orgid, ekid);
    const QString stored = row.value(UserPicTableModel::UserPicRole).toString();

    QString location;
    if (bytes.isEmpty())
        location = QLatin1String(DefaultPicUrl);
    else if (type == BuiltInAnswer)
        location = QStringLiteral("qrc:///qml/ekvo/components/images/userpic/userpic_%1.png")
                       .arg(QString::fromUtf8(bytes));
    else if (type == PictureAnswer)
        location = cachePicture(bytes, ekid, orgid, stored);
    // The same picture again (a colleague without one is asked at every look-up) changes nothing
    // stored: the views need not look again.
    const bool unchanged = !row.isEmpty() && stored == location && row.value(UserPicTableModel::VersionRole).toInt() == 0;
    if (!unchanged)
        model->storePic(orgid, ekid, location);
    // From here on, a later change to this account's picture can be asked for again.
    m_askedAgain.remove(ekid);
    // Sent even when nothing was stored, so whoever waits for this packid gets an answer;
    // picturesChanged below is kept for real changes.
    emit updateUserpic(QString::number(ekid.toInt()), location, packid);
    if (!unchanged)
        noteChange();
}

void UserPicController::slot_onRecvEmpPicList(QVariant variant)
{
    UserPicTableModel *model = picModel();
    if (!model)
        return;
    // The task owns its copies of the arguments; the views look again once the accounts are marked.
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(model,
        QStringLiteral("updateEmpPic"), true, Q_ARG(int, *new int(DataManager::getInstance()->orgId().toInt())),
        Q_ARG(QVariant, *new QVariant(variant)));
    // Connected before start, so that a quick task cannot finish unheard. The signal comes from
    // another thread, and with this object as receiver noteChange runs in the object's own thread.
    connect(task, &QThread::finished, this, &UserPicController::noteChange);
    task->start();
}

void UserPicController::saveUserPic(QString getekid, int packid)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded in memory, so no temporary file is needed for the upload.
    Core::getInstance()->getUserPicImage().save(&buffer, "PNG");
    m_enterprise->editEmpPic({ { QStringLiteral("getekid"), getekid }, { QStringLiteral("type"), 0 },
        { QStringLiteral("packid"), packid }, { QStringLiteral("name"), bytes } });
}

void UserPicController::saveSysPic(QString getekid, int packid, int syspic)
{
    QVariantMap request { { QStringLiteral("getekid"), getekid }, { QStringLiteral("type"), 0 },
        { QStringLiteral("packid"), packid } };
    QFile picture(QStringLiteral(":/qml/ekvo/components/images/userpic/userpic_%1.png").arg(syspic));
    // A built-in picture is uploaded as its file's bytes, not as its number. If there is no such
    // resource, the failure is reported at once with result 1 and the service is not asked.
    if (!picture.open(QIODevice::ReadOnly)) {
        request.insert(QStringLiteral("result"), 1);
        emit editUserPicResult(request);
        return;
    }
    request.insert(QStringLiteral("name"), picture.readAll());
    picture.close();
    m_enterprise->editEmpPic(request);
}

void UserPicController::slot_onEditEmpPicResult(QVariant variant)
{
    QVariantMap answer = variant.toMap();
    const int result = answer.value(QStringLiteral("result")).toInt();
    // The answer map itself serves as the request, which brings the new picture into the table
    // through slot_onRecvEmpPic. The result signalled below does not wait for that.
    if (result == 0)
        getEmpPic(answer);
    answer.insert(QStringLiteral("packid"), answer.value(QStringLiteral("packid")).toInt());
    answer.insert(QStringLiteral("result"), result);
    emit editUserPicResult(answer);
}

QString UserPicController::paintEvent(QString url)
{
    const int split = url.indexOf(QStringLiteral("///"));
    const QString scheme = url.left(qMax(split, 0));
    const QString path = split < 0 ? url : url.mid(split + 3);
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString grey = dot < 0 ? path + QStringLiteral("oo") : path.left(dot) + QStringLiteral("oo") + path.mid(dot);
    if (scheme == QLatin1String("file:")) {
        const QImage source(QLatin1Char('/') + path);
        QImage target(source.size(), QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgb pixel = source.pixel(x, y);
                // The weights add up to 32 and the shift divides by 32, so white stays 255 and
                // pure red becomes 2805 >> 5 = 87. Integers suffice, and the result cannot exceed
                // 255.
                const int g = (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) >> 5;
                target.setPixel(x, y, qRgb(g, g, g));
            }
        }
        target.save(QLatin1Char('/') + grey);
    }
    return scheme + QStringLiteral("///") + grey;
}
