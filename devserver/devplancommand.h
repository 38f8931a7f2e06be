#pragma once

#include "devcommand.h"
#include "devofficewire.h"

// Command 124: the project plans of the acting account's organisation. A plan is the account's
// own when it created it or its executor list names it (user number, account number or phone);
// it is another member's plan that the account may read when its reviewer list names it. 0
// creates one (a new number) or lets its creator edit or delete it (it stays, marked, for the
// change lists); 1 and 2 list own and others' plans changed after a date (paged when a count is
// given); 3 lists a plan's progress reports filed after a date; 4 files a progress report of its
// creator or an executor (its own user number, whatever the request says), which sets the plan's
// completion rate and state; 5 marks it read. Results: 0, or 1 for another organisation, an
// unknown plan, one the account may not see or report on, a change by another than the creator
// or a record too large to be listed again.
class DevPlanCommand : public DevCommand
{
public:
    quint8 command() const override { return 124; }
    int subCommandAt() const override { return DevOfficeWire::kSubCommandAt; }
    void handle(const DevRequest &request) override;
};
