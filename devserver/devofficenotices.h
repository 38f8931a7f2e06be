#pragma once

#include "devofficestore.h"

struct DevAccount;
class DevRequest;

// The work notices (organisation command 58) the service sends when a plan or a schedule is
// created, changed or deleted: category 1 to a plan's executors (usertype 0) and reviewers
// (usertype 1), category 2 to the users a schedule lists; never to the one who made the change.
class DevOfficeNotices
{
public:
    static void plan(const DevRequest &request, const DevAccount &actor, const DevPlan &plan, int editType);
    static void schedule(const DevRequest &request, const DevAccount &actor, const DevSchedule &schedule, int editType);
};
