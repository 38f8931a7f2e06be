#pragma once

#include <QString>

// Tells the user, in a message box over whichever interface runs, that the local database refuses
// writes: what arrives then is neither stored nor acknowledged, so the service delivers it again
// once the database takes writes.
class DatabaseNotice
{
public:
    // The box's text for a refusal (SqlConnections::Refusal).
    static QString text(int code);
    // Shows a box named "databaseNotice" and returns at once.
    static void show(int code);
};
