#pragma once

#include <QString>

// Tells the user, in a message box over whichever interface runs, that the local database refuses
// writes: what arrives then is neither stored nor acknowledged, so the service delivers it again
// once the database takes writes. A damaged file is named: it is kept as it is.
class DatabaseNotice
{
public:
    // The box's text for a refusal (SqlConnections::Refusal); a damaged file is named by its path.
    static QString text(int code, const QString &file);
    // Shows a box named "databaseNotice", over the windows shown after it and wide enough for the
    // path, and returns at once.
    static void show(int code);
};
