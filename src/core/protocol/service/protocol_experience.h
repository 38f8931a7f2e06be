#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <atomic>

EKSDK_BEGIN_NAMESPACE

// Command 143: signs a person up for a demo organisation; the answer carries the organisation,
// the account, its phone, the organisation's name and a password to log in with. The answer
// takes over the session's own account number and phone only while a sign-up of this session is
// outstanding and the session is not logged in; any other packet of the command is ignored.
class EKSDK_PRIVATE_EXPORT Protocol_Experience : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_Experience(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Experience; }
    bool parse(QByteArray packet) override;

    // Demo sign-up: "phone", "username", "Json" (a map; optional).
    void registeredExperience(QVariant map);
    // Demo log-in: "orgid", "Json" (a map; optional).
    void loginExperience(QVariant map);

    static QByteArray signUpRequest(const QVariant &map);
    static QByteArray demoLoginRequest(const QVariant &map);

signals:
    // Declared for the facade; no answer of the service is read as one.
    void loginExperienceResult(QVariant map);
    // "result" (0 or 2), "orgid", "ekid", "phone", "orgname", "pass" and "json".
    void registeredExperienceResult(QVariant map);

private:
    std::atomic<bool> m_signUpPending{false};
};

EKSDK_END_NAMESPACE
