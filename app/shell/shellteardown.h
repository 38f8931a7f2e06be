#pragma once

// What must end before the application object does: the merge, task and history threads that
// still write the tables (they need the application's plug-ins), what those threads queued for
// the controllers (a finished thread object left to be deleted later breaks the controller that
// still holds it when the controllers end after the application), and the widget windows, whose
// views show the controllers' models. The program's application object calls it as it ends; a
// program that runs the controllers with an application object of its own calls it before that
// object ends.
class ShellTeardown
{
public:
    static void beforeApplicationEnds();
    // When the display has gone: Qt then ends the process with exit() from inside the event loop,
    // and no event may be delivered any more (one could open a dialog on the display that is
    // gone). The helper programs end, the threads that write the tables stop and the database is
    // closed; the windows are left as they are.
    static void whenTheDisplayIsGone();
};
