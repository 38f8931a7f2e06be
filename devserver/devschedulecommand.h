#pragma once

#include "devcommand.h"
#include "devofficewire.h"

// Command 125: the schedules of the acting account's organisation. A schedule concerns its
// creator and the people its user list names (user number, account number or phone). 0 creates
// one (a new number) or lets its creator edit or delete it (it stays, marked, for the change
// lists); 1 lists the schedules that concern the account changed after a date (paged when a
// count is given); 2 lists a schedule's progress replies filed after a date; 3 files a progress
// reply of the account (its own user number, whatever the request says), which sets the
// schedule's state; 5 marks it read, answered under 4, the answer its client reads. Results: 0,
// or 1 for another organisation, an unknown schedule, one that does not concern the account, a
// change by another than the creator or a record too large to be listed again.
class DevScheduleCommand : public DevCommand
{
public:
    quint8 command() const override { return 125; }
    int subCommandAt() const override { return DevOfficeWire::kSubCommandAt; }
    void handle(const DevRequest &request) override;
};
