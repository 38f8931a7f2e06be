/*
 * Each step sends a named call to a peer, checks the reply, and where the outcome comes later as a
 * signal, waits for that signal and reads its first argument. The steps build on each other:
 * callFails() turns a reply into a failure text, firstObject() and with() read and pick signals,
 * and logIn() serves both routines that set up several peers. Nothing is stored here; the peer
 * remembers which signals were already returned. An empty string means success from the steps that
 * return a failure text, but failure from those that return an id or a name.
 */
#include "orgsteps.h"

#include "devserverprocess.h"
#include "harness.h"
#include "peerprocess.h"

#include <QRegularExpression>
#include <QUuid>

QString OrgSteps::callFails(PeerProcess &peer, const QString &method, const QJsonArray &args)
{
    // The wait for the reply is the peer's default of ten seconds. The text names the method
    // first, for example "EkCircle.saveCircle: no answer".
    const PeerReply reply = peer.invoke(method, args);
    return reply.ok() ? QString() : QStringLiteral("%1: %2").arg(method, reply.describe());
}

QString OrgSteps::createCircle(PeerProcess &peer, const QString &name, const QList<int> &members)
{
    const QJsonObject circle { { QStringLiteral("type"), 1 }, { QStringLiteral("name"), name },
        { QStringLiteral("roomtype"), 5 }, { QStringLiteral("property"), 1 }, { QStringLiteral("orgid"), int(kOrgId) } };
    // A refused call ends the step at once; otherwise the wait below would run its full time for a
    // signal that may never come.
    if (!callFails(peer, QStringLiteral("EkCircle.saveCircle"), { circle }).isEmpty())
        return QString();
    const QJsonObject saved = firstObject(peer.waitForSignal(QStringLiteral("EkCircle.saveResult")));
    if (saved.isEmpty())
        return QString();
    const QString id = QString::number(saved.value(QStringLiteral("circleid")).toInt());
    QJsonArray list;
    for (int ekid : members) {
        list.append(QJsonObject { { QStringLiteral("userekid"), ekid }, { QStringLiteral("usertype"), 0 },
            { QStringLiteral("name"), QStringLiteral("成员%1").arg(ekid) } });
    }
    const QJsonObject change { { QStringLiteral("type"), 0 }, { QStringLiteral("circleid"), id.toInt() },
        { QStringLiteral("userlist"), list } };
    // Only a result of type 0, the type sent in the change, ends the wait. Results of other types
    // stay available to later waits.
    if (!callFails(peer, QStringLiteral("EkCircle.manageCircleUser"), { change }).isEmpty()
        || !peer.waitForSignal(QStringLiteral("EkCircle.manageUserResult"), with({ { QStringLiteral("type"), 0 } })))
        return QString();
    return id;
}

QJsonObject OrgSteps::logIn(PeerProcess &peer, const QString &userNo, const QString &password, quint32 orgId)
{
    if (!callFails(peer, QStringLiteral("EkGlobal.initGlobalContext"), { QStringLiteral("123456") }).isEmpty())
        return QJsonObject();
    // The organisation id travels as text here ("1001"), while createCircle() sends it as a
    // number.
    const QJsonObject map { { QStringLiteral("orgid"), QString::number(orgId) }, { QStringLiteral("userno"), userNo },
        { QStringLiteral("password"), password } };
    if (!callFails(peer, QStringLiteral("EkEnterprise.loginOrg"), { map }).isEmpty())
        return QJsonObject();
    // With no filter this takes the oldest loginOrgResult not yet returned, so a second log-in on
    // the same peer does not read the first one's answer again.
    return firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.loginOrgResult")));
}

QString OrgSteps::logInAll(const QList<PeerProcess *> &peers, const QStringList &userNos, const QString &password)
{
    for (int i = 0; i < peers.size(); ++i) {
        // An absent answer gives an empty object, and the default turns its missing result into
        // -1, so a timeout is reported as "result -1" and not mistaken for 0. A user number list
        // that is too short yields an empty number.
        const int result = logIn(*peers.at(i), userNos.value(i), password).value(QStringLiteral("result")).toInt(-1);
        if (result != 0)
            return QStringLiteral("log-in of %1 refused (result %2)").arg(userNos.value(i)).arg(result);
    }
    return QString();
}

QString OrgSteps::startForFiles(Harness &harness, const QStringList &userNos, const QString &password, double timingScale)
{
    if (!harness.start(0, { QStringLiteral("--seed-password"), password }))
        return harness.errorText();
    for (const QString &userNo : userNos) {
        PeerOptions options;
        options.timingScale = timingScale;
        PeerProcess *peer = harness.addPeer(options);
        if (!peer)
            return harness.errorText();
        const int result = logIn(*peer, userNo, password).value(QStringLiteral("result")).toInt(-1);
        if (result != 0)
            return QStringLiteral("organisation log-in of %1 refused (result %2)").arg(userNo).arg(result);
        // The port is asked of the harness's server, so the harness must have started before this
        // loop.
        const QString failure = callFails(*peer, QStringLiteral("DataManager.setFileServer"),
            { QStringLiteral("127.0.0.1"), int(harness.server().port(QStringLiteral("file"))) });
        if (!failure.isEmpty())
            return failure;
    }
    return QString();
}

QString OrgSteps::uploadThroughFileServer(PeerProcess &peer, const QString &path, int timeoutMs)
{
    // Transfer ids come back once a transfer is over: the uuid tells the reports apart.
    const QString uuid = QUuid::createUuid().toString();
    const PeerReply reply = peer.invoke(QStringLiteral("EKFileTransferManager.uploadFile"), { path, uuid, 2 });
    if (!reply.ok() || reply.result.toDouble() == 0)
        return QString();
    const QJsonObject done = firstObject(peer.waitForSignal(QStringLiteral("EKFileTransferManager.sigTranferDataChanged"),
        [uuid](const QJsonArray &args) {
            // Both the uuid and status 4 must match: other uploads and earlier reports of this one
            // are passed over. An upload that never reaches 4 uses up the whole timeout.
            const QJsonObject item = args.first().toObject();
            return item.value(QStringLiteral("strUuid")).toString() == uuid
                && item.value(QStringLiteral("eStatus")).toInt() == 4;
        },
        timeoutMs));
    return done.value(QStringLiteral("strRemoteName")).toString();
}

QJsonObject OrgSteps::downloadAndPlayClip(PeerProcess &peer, const QString &remote, const QString &target, int timeoutMs)
{
    const PeerReply download = peer.invoke(QStringLiteral("EkFileTrans.downloadFile"),
        { false, remote, target, QUuid::createUuid().toString(), 2 });
    // Unlike in the upload, 0 is a valid id here; only a negative one, or the -1 put in for a
    // failed call or a non-number, ends the step.
    const int id = download.ok() ? download.result.toInt(-1) : -1;
    if (id < 0)
        return {};
    const auto fetched = peer.waitForSignal(QStringLiteral("EkFileTrans.onTransStatusChanged"),
        [id](const QJsonArray &args) {
            const QJsonObject item = args.first().toObject();
            return item.value(QStringLiteral("transId")).toInt() == id && item.value(QStringLiteral("status")).toInt() == 4;
        },
        timeoutMs);
    // The capture is requested before startPlay, so that it is in place when the clip begins.
    if (!fetched || !callFails(peer, QStringLiteral("PeerMedia.captureSink"), { 8000 }).isEmpty())
        return {};
    const PeerReply play = peer.invoke(QStringLiteral("EkAudioTools.startPlay"), { target });
    // The figures are read only after the finish signal, so they are not taken halfway through the
    // clip.
    if (!play.ok() || play.result.toInt(-1) != 0
        || !peer.waitForSignal(QStringLiteral("EkAudioTools.sigPlayFinish"), {}, timeoutMs))
        return {};
    return peer.invoke(QStringLiteral("PeerMedia.sinkStats"), { 1600 }).result.toObject();
}

QJsonObject OrgSteps::firstObject(const std::optional<QJsonArray> &args)
{
    return args ? args->at(0).toObject() : QJsonObject();
}

// The values are copied into the returned function, which may outlive the caller's object. Keys
// not listed are ignored and types must agree: { type: 0 } accepts { type: 0, name: "a" } but
// rejects { type: "0" } and an object without type. An empty set of values accepts every signal.
std::function<bool(const QJsonArray &)> OrgSteps::with(const QJsonObject &values)
{
    return [values](const QJsonArray &args) {
        const QJsonObject map = args.at(0).toObject();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (map.value(it.key()) != it.value())
                return false;
        }
        return true;
    };
}

// The pattern needs a capturing group; without one a matching line also gives an empty string.
QString OrgSteps::capturedFromLog(const DevServerProcess &server, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    for (const QString &line : server.logLines()) {
        const QRegularExpressionMatch match = expression.match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}
