#pragma once

#include "devcommand.h"

// Command 122: the notes of the logged-in account (kept per organisation and account). 0 creates
// (a new number), edits or deletes (the note stays, marked, for the change lists) one of its
// notes, answered with the note's number, result 0, 1 (no such note, unknown change, or too
// large to be listed again) or 3 (a new note whose caption one of its notes has) and the time of
// the change; 1 lists its notes changed after a date,
// oldest change first, with the newest change's time in the head.
class DevNoteCommand : public DevCommand
{
public:
    quint8 command() const override { return 122; }
    void handle(const DevRequest &request) override;
};
