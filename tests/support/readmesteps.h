#pragma once

// The README's first steps, for its window tests in both interfaces: a stand-in started as
// scripts/run starts it (the seeded password) with 王芳 logged in from a test peer, and the account
// the README gives a newcomer.

#include "harness.h"
#include "orgsteps.h"
#include "programsteps.h"

namespace ReadmeSteps {

inline const QString Password = QStringLiteral("123456");
inline const QString Account = QStringLiteral("13800010001@1001");
inline const QString WangFang = QStringLiteral("10002");

// Starts the stand-in and 王芳's peer, logs her in and points the program at the stand-in once
// its start-up is done; her peer, null when a step failed (the harness says why).
inline PeerProcess *startWithWangFang(Harness &harness)
{
    if (!ProgramSteps::waitForGlobalInit() || !harness.start(1, {}, Harness::realTimings()))
        return nullptr;
    PeerProcess *wang = &harness.peer(0);
    if (OrgSteps::logIn(*wang, QStringLiteral("wangfang"), Password).value(QStringLiteral("result")).toInt(-1) != 0)
        return nullptr;
    ProgramSteps::useServer(harness.server());
    return wang;
}

// 王芳's text to 张伟, as her client sends it.
inline QJsonObject textToZhangWei(const QString &text)
{
    return { { "contact", QJsonObject { { "ekid", 10001 }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", 0 }, { "sign", 0 } };
}

} // namespace ReadmeSteps
