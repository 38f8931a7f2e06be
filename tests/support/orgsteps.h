#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DevServerProcess;
class Harness;
class PeerProcess;

// Steps that integration tests take with a peer against the stand-in's seeded organisation.
class OrgSteps
{
public:
    static const quint32 kOrgId = 1001;

    // Runs a call that must succeed; the failure text otherwise (empty on success).
    static QString callFails(PeerProcess &peer, const QString &method, const QJsonArray &args = {});
    // The program's organisation log-in: initGlobalContext, then EkEnterprise.loginOrg with the
    // user number and password; the loginOrgResult map, empty when none came in time.
    static QJsonObject logIn(PeerProcess &peer, const QString &userNo, const QString &password, quint32 orgId = kOrgId);
    // Logs each peer in, in order, as the user number at its place, all with one password; the
    // failure text otherwise (empty on success).
    static QString logInAll(const QList<PeerProcess *> &peers, const QStringList &userNos, const QString &password);
    // Starts the stand-in seeded with the password and a test peer per user number (its timers
    // scaled so), each logged in, with the stand-in's file server as its own; the failure text
    // otherwise (empty on success).
    static QString startForFiles(Harness &harness, const QStringList &userNos, const QString &password, double timingScale);
    // The peer uploads a file through the file server and waits until it is stored; its remote
    // name, empty when the upload did not finish in time.
    static QString uploadThroughFileServer(PeerProcess &peer, const QString &path, int timeoutMs = 30000);
    // The peer fetches a voice clip through the file server into target and plays it into a
    // capture sink: the sink's figures ("bytes", "dominantHz"), empty when a step failed.
    static QJsonObject downloadAndPlayClip(PeerProcess &peer, const QString &remote, const QString &target,
        int timeoutMs = 30000);
    // The peer creates a circle of its organisation with these members beside itself; its id,
    // empty when the service did not confirm the circle or its members.
    static QString createCircle(PeerProcess &peer, const QString &name, const QList<int> &members);
    // The first argument of a signal as an object (empty when none came).
    static QJsonObject firstObject(const std::optional<QJsonArray> &args);
    // Accepts a signal whose first argument holds every one of these values.
    static std::function<bool(const QJsonArray &)> with(const QJsonObject &values);
    // The first capture of the pattern in the first stand-in log line it matches; empty when none.
    static QString capturedFromLog(const DevServerProcess &server, const QString &pattern);
};

// A call that must succeed, as one test statement.
#define EK_CALL(peer, method, ...)                                                                                     \
    do {                                                                                                               \
        const QString ekCallFailure = OrgSteps::callFails((peer), QStringLiteral(method), ##__VA_ARGS__);              \
        QVERIFY2(ekCallFailure.isEmpty(), qPrintable(ekCallFailure));                                                  \
    } while (0)
