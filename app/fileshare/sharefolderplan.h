#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the upload of one local folder makes in a share space: its folders, each after the folder
// that holds it, and its files. Only plain files and folders that a file manager shows are taken:
// symbolic links, hidden entries, devices, pipes and sockets are left out, so nothing outside the
// chosen folder goes up.
struct ShareFolderPlan
{
    struct File
    {
        QString folder; // the folder it goes into, as in folders
        QString path; // absolute local path
    };

    // "/"-separated paths beginning with the chosen folder's own name: "A", "A/x", "A/x/y", ...
    QStringList folders;
    QList<File> files;

    // The plan of a local folder; empty when it is not a folder.
    static ShareFolderPlan of(const QString &folder);
    // "A/x" for "A/x/y"; empty for "A".
    static QString parentOf(const QString &relative);
    // "y" for "A/x/y".
    static QString nameOf(const QString &relative);
};
