#pragma once

#include "devcommand.h"
#include "devofficewire.h"

// Command 123: the work diaries of the acting account's organisation and their comments. 0
// creates a diary of the account (a new number) or edits or deletes one of its own (it stays,
// marked, for the change lists). The client knows a diary by the "dailylogid" of its extra JSON
// and sends a creation again until it is answered: a repeated creation (same dailylogid, or the
// number of one of the account's diaries) is accepted and answered with the number given the
// first time. The answer echoes the extra JSON as it came. 1 lists the organisation's diaries,
// 2 one colleague's (by phone, with whether and what the account commented), 3 the account's own
// (with their comment counts), each changed after a date and paged when a count is given; 4 adds
// the account's comment to a diary named by its author's phone and number; 5 lists the comments
// of a diary named by its author's account number (in the head, by design) and number. Results:
// 0, or 1 for another organisation, an unknown or deleted diary, an unknown change or a record too
// large to be listed again.
class DevDiaryCommand : public DevCommand
{
public:
    quint8 command() const override { return 123; }
    int subCommandAt() const override { return DevOfficeWire::kSubCommandAt; }
    void handle(const DevRequest &request) override;
};
