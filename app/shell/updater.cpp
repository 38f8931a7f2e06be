/*
 * Looks for a newer version by reading a small XML file from an update address. The constructor
 * settles the address; checkUpdate() starts the request and returns, and slot_onGetVersionInfo()
 * later parses the answer, compares it with the running version and shows a box where one is due.
 * The silent flag is kept in a member because the answer comes after checkUpdate() has returned.
 * The outcome goes out as versionChecked, also when there is no valid address to ask.
 */
#include "updater.h"

#include "ekreplylimit.h"
#include "logincontroller.h"
#include "mymessagebox.h"
#include "shellplatform.h"
#include "utils.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

const QString VersionFileName = QStringLiteral("upgrade_enterprise.xml");

bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Two decimal numbers of any length.
int compareNumbers(QString a, QString b)
{
    // Without leading zeros the longer number is the larger, so no conversion can overflow: 010
    // against 9 becomes 10 against 9 and gives 1. The last digit stays, so 000 becomes 0.
    while (a.size() > 1 && a.startsWith(QLatin1Char('0')))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(QLatin1Char('0')))
        b.remove(0, 1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int comparePart(const QString &a, const QString &b)
{
    if (allDigits(a) && allDigits(b))
        return compareNumbers(a, b);
    return a.compare(b);
}

} // namespace

Updater::Updater(QObject *parent)
    : QObject(parent)
    , m_url(versionFileUrlFrom(
          Utils::getInstance()->readConfig(QStringLiteral("updateAddress"), QStringLiteral("Settings")).toString(),
          QCoreApplication::applicationDirPath()))
{
    connect(&m_manager, &QNetworkAccessManager::finished, this, &Updater::slot_onGetVersionInfo);
}

Updater::~Updater() = default;

QUrl Updater::versionFileUrl() const
{
    return m_url;
}

QUrl Updater::versionFileUrlFrom(const QString &configured, const QString &folder)
{
    if (configured.isEmpty())
        return versionFileUrlFrom(folder);
    // Nothing is put between the two, so the configured address must bring its own closing slash.
    return QUrl(configured + VersionFileName, QUrl::TolerantMode);
}

QUrl Updater::versionFileUrlFrom(const QString &folder)
{
    QString base = LoginController::loginFileValue(folder, QStringLiteral("updateAddress"));
    if (base.isEmpty())
        base = ShellPlatform::updateBaseAddress();
    // With no address from either source the URL stays invalid, and checkUpdate() then ends
    // without a request.
    if (base.isEmpty())
        return QUrl();
    return QUrl(base + VersionFileName, QUrl::TolerantMode);
}

void Updater::checkUpdate(bool bSilent)
{
    m_silent = bSilent;
    if (!m_url.isValid()) {
        // Silent mode holds back only the box that says there is nothing new; a newer version is
        // still offered.
        if (!bSilent)
            showNoUpdate();
        emit versionChecked(QString(), false);
        return;
    }
    EKSDK_NAMESPACE::EkReplyLimit::watch(m_manager.get(QNetworkRequest(m_url)),
        EKSDK_NAMESPACE::EkReplyLimit::VersionFileBytes, QStringLiteral("Updater: the version file"));
}

QString Updater::versionIn(const QByteArray &answer, QString *description)
{
    QByteArray bytes = answer;
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromUtf8(bytes);
    // Without the closing tag the answer was cut short or is something else, and its beginning
    // must not pass for a version.
    if (!text.contains(QLatin1String("</RootNode>")))
        return QString();
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("RootNode"))
        return QString();
    // The order is fixed: MainVersion must be the root's first element, and description is read
    // only when it comes next.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("MainVersion"))
        return QString();
    const QString version = reader.readElementText();
    if (reader.readNextStartElement() && reader.name() == QLatin1String("description"))
        *description = reader.readElementText();
    return version;
}

int Updater::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    const QString zero = QStringLiteral("0");
    // Missing parts count as 0, so 1.2 equals 1.2.0; 1.10 is above 1.9 because 10 and 9 are
    // compared as numbers. Only the sign of the result has a meaning.
    for (int i = 0; i < qMax(left.size(), right.size()); ++i) {
        const int order = comparePart(left.value(i, zero), right.value(i, zero));
        if (order != 0)
            return order;
    }
    return 0;
}

QString Updater::updateQuestionText(const QString &description)
{
    // The box decides on mark-up by the first line alone, which is ours: the notes after the line
    // break show as they are written, tags and all.
    return QStringLiteral("发现新版本，是否更新？") + QStringLiteral("\r\n") + description;
}

void Updater::slot_onGetVersionInfo(QNetworkReply *reply)
{
    const QString current = QCoreApplication::applicationVersion();
    // An answer aborted past its bound is a failed check: what came of it is not read.
    const QString version = EKSDK_NAMESPACE::EkReplyLimit::exceeded(reply) ? QString() : versionIn(reply->readAll(), &m_description);
    // The reply is the receiver's to delete, and deleteLater() is used because its finished signal
    // is still being delivered.
    reply->deleteLater();
    const bool newer = !version.isEmpty() && compareVersions(current, version) < 0;
    if (newer)
        showUpdateMsg();
    else if (!m_silent)
        showNoUpdate();
    emit versionChecked(version, newer);
}

void Updater::showUpdateMsg()
{
    // question() returns the user's choice, so versionChecked is emitted only after the box is
    // answered.
    if (MyMessageBox::question(nullptr, QStringLiteral("提示"), updateQuestionText(m_description),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok)
        ShellPlatform::openUrl(ShellPlatform::productSiteUrl());
}

void Updater::showNoUpdate()
{
    MyMessageBox::information(nullptr, QStringLiteral("提示"),
        QStringLiteral("当前版本：") + QCoreApplication::applicationVersion() + QStringLiteral("\n暂无更新。"),
        QMessageBox::Ok, QMessageBox::Ok);
}
