/*
 * Passes demo sign-up and log-in requests from the interface to EKExperience and sends the results
 * back as signals of its own. The last demo user is kept in the configuration, written and read
 * under one group with the same three keys. Demo notes, plans, schedules and diaries go straight
 * into the receiving slots of their controllers, so they take the path of received data.
 */
#include "experiencecontroller.h"

#include "diarycontroller.h"
#include "ekexperience.h"
#include "notecontroller.h"
#include "plancontroller.h"
#include "schedulecontroller.h"
#include "utils.h"

using EKSDK_NAMESPACE::EKExperience;

namespace {
const QString Group = QStringLiteral("Experience");
const QString NameKey = QStringLiteral("expA");
const QString PhoneKey = QStringLiteral("expP");
const QString FlagKey = QStringLiteral("expF");
} // namespace

ExperienceController::ExperienceController(QObject *parent)
    : QObject(parent)
    , m_experience(EKExperience::getInstance())
{
    // Connected in the constructor, before a request can go out through this object, so the result
    // of such a request finds its slot.
    connect(m_experience, &EKExperience::registeredExperienceResult, this,
        &ExperienceController::slot_onregisteredExperienceSingle);
    connect(m_experience, &EKExperience::loginExperienceResult, this,
        &ExperienceController::slot_onloginExperienceSingle);
}

ExperienceController::~ExperienceController() = default;

void ExperienceController::registeredExperience(QVariant variant)
{
    m_experience->registeredExperience(variant);
}

void ExperienceController::loginExperience(QVariant variant)
{
    m_experience->loginExperience(variant);
}

void ExperienceController::recordExperienceAccount(QString username, QString phone, QString loginflag)
{
    Utils *utils = Utils::getInstance();
    // An empty name or phone leaves the stored one in place: recording "", "555", "1" changes
    // phone and flag but keeps the earlier name.
    if (!username.isEmpty())
        utils->writeConfig(NameKey, Group, username);
    if (!phone.isEmpty())
        utils->writeConfig(PhoneKey, Group, phone);
    utils->writeConfig(FlagKey, Group, loginflag);
}

QVariant ExperienceController::readExperienceAccount()
{
    Utils *utils = Utils::getInstance();
    return QVariantMap { { NameKey, utils->readConfig(NameKey, Group) }, { PhoneKey, utils->readConfig(PhoneKey, Group) },
        { FlagKey, utils->readConfig(FlagKey, Group) } };
}

// These four bodies do nothing but must exist: the meta-object code calls them as Q_INVOKABLE
// methods and would not link without them.
void ExperienceController::manageExperiencePlan(QVariant) { }

void ExperienceController::manageExperienceSchedule(QVariant) { }

void ExperienceController::manageExperienceDiary(QVariant) { }

void ExperienceController::manageExperienceNote(QVariant) { }

void ExperienceController::slot_onregisteredExperienceSingle(QVariant variant)
{
    emit registeredExperienceSingle(variant);
}

void ExperienceController::slot_onloginExperienceSingle(QVariant variant)
{
    emit loginExperienceSingle(variant);
}

void ExperienceController::RefreshExperienceNote(QVariant variant)
{
    NoteController::getInstance()->slot_onRecvNotes(variant);
}

void ExperienceController::RefreshExperiencePlan(QVariant variant)
{
    PlanController::getInstance()->slot_onRecvPlans(variant);
}

void ExperienceController::RefreshExperienceSchedule(QVariant variant)
{
    ScheduleController::getInstance()->slot_onRecvSchedules(variant);
}

void ExperienceController::RefreshExperienceDiary(QVariant variant)
{
    DiaryController::getInstance()->slot_onRecvDiaries(variant);
}
