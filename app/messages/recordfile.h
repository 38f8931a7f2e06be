#pragma once

#include <QString>

// The file or folder of a chat or circle record on this computer, as the record menus and file
// bubbles of both chat windows reach it.
class RecordFile
{
public:
    // The stored path (a local path or a file URL) when a file or folder lies there; empty
    // otherwise.
    static QString existing(const QString &stored);
    // Opens it through the desktop's opener: DesktopOpener's result (Failed when it is not there).
    static int open(const QString &stored);
    // Shows it in the desktop's file manager; false when it is not there.
    static bool showFolder(const QString &stored);
    // Opens the folder it lies or lay in through the desktop's opener; false when the folder is
    // not there.
    static bool openFolderOf(const QString &stored);
};
