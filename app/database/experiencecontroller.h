#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace EKSDK_NAMESPACE {
class EKExperience;
}

// Demo accounts for the QML interface: sign-up and log-in through the library, and the last demo
// user in the configuration (group Experience).
class ExperienceController : public QObject, public EkSingleton<ExperienceController>
{
    Q_OBJECT
    friend class EkSingleton<ExperienceController>;

public:
    ~ExperienceController() override;

    Q_INVOKABLE void registeredExperience(QVariant variant);
    Q_INVOKABLE void loginExperience(QVariant variant);
    // "expA" and "expP" only when not empty, "expF" always.
    Q_INVOKABLE void recordExperienceAccount(
        QString username, QString phone, QString loginflag = QStringLiteral("0"));
    // {"expA", "expP", "expF"}: each invalid when absent.
    Q_INVOKABLE QVariant readExperienceAccount();
    // Demo users manage nothing on the service.
    Q_INVOKABLE void manageExperiencePlan(QVariant variant);
    Q_INVOKABLE void manageExperienceSchedule(QVariant variant);
    Q_INVOKABLE void manageExperienceDiary(QVariant variant);
    Q_INVOKABLE void manageExperienceNote(QVariant variant);
    // The demo account's note list, handed to the notepad as though the service had sent it.
    Q_INVOKABLE void RefreshExperienceNote(QVariant variant);
    // The demo account's plan and schedule lists, handed on in the same way.
    Q_INVOKABLE void RefreshExperiencePlan(QVariant variant);
    Q_INVOKABLE void RefreshExperienceSchedule(QVariant variant);
    Q_INVOKABLE void RefreshExperienceDiary(QVariant variant);

signals:
    void registeredExperienceSingle(QVariant variant);
    void loginExperienceSingle(QVariant variant);

public slots:
    void slot_onregisteredExperienceSingle(QVariant variant);
    void slot_onloginExperienceSingle(QVariant variant);

private:
    explicit ExperienceController(QObject *parent = nullptr);

    EKSDK_NAMESPACE::EKExperience *m_experience;
};
