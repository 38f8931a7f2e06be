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
    enum FolderOutcome { FolderOpened, FolderMissing, FolderNotOpened };
    // Opens the folder it lies or lay in through the desktop's opener: FolderMissing when that
    // folder is not there, FolderNotOpened when the desktop could not open it.
    static FolderOutcome openFolderOf(const QString &stored);
};
