#pragma once

// The program's controllers as a peer of the stand-in (ekvo-programpeer): started on a data folder,
// logged in, asked for numbers of its database, and the texts a test peer sends it. The including
// test defines EKVO_PROGRAMPEER, the path of ekvo-programpeer.

#include "harness.h"
#include "orgsteps.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace ProgramPeerSteps {

inline PeerProcess *start(Harness &harness, const QString &home)
{
    PeerOptions options;
    options.program = QStringLiteral(EKVO_PROGRAMPEER);
    options.home = home;
    options.timingScale = 0.1;
    return harness.addPeer(options);
}

// Logged in to organisation 1001 once its answer came.
inline bool logIn(Harness &harness, PeerProcess &program, const QString &user, const QString &password, int waitMs)
{
    return program
               .invoke(QStringLiteral("Program.logIn"),
                   { harness.server().loginPort(), harness.server().port(QStringLiteral("file")), user, password })
               .ok()
        && program.waitForSignal(QStringLiteral("OrgArchController.loginOrgResult"), {}, waitMs);
}

// The first column of the first row of a statement on the program's database; -1 when none.
inline int number(PeerProcess &program, const QString &statement)
{
    const PeerReply reply = program.invoke(QStringLiteral("Program.sql"), { statement });
    return reply.ok() && !reply.result.toArray().isEmpty()
        ? reply.result.toArray().first().toArray().first().toString().toInt()
        : -1;
}

// A text from the test peer to that account; its uuid, empty when the call failed.
inline QString sendText(PeerProcess &sender, quint32 to, const QString &text)
{
    const QString uuid = QUuid::createUuid().toString();
    const QJsonObject message { { "contact", QJsonObject { { "ekid", double(to) }, { "status", 2 } } },
        { "uuid", uuid }, { "msg", text }, { "type", 0 }, { "sign", 0 }, { "extraList", QJsonArray() } };
    return OrgSteps::callFails(sender, "EkMessage.sendMessage", { message }).isEmpty() ? uuid : QString();
}

// Receipts of texts from sender the account gave the service.
inline int receipts(DevServerProcess &server, quint32 account, quint32 sender)
{
    return server.countLogLines(
        QRegularExpression(QStringLiteral("^organisation receipt ekid=%1 to=%2 type=0 ").arg(account).arg(sender)));
}

} // namespace ProgramPeerSteps
