#pragma once

#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <functional>

// The one way a file on this computer goes to the desktop's opener: chat files, shared-folder
// downloads and records, customer attachments, the download folder. The URL is made from the path,
// so "#", "?" and "%" stay part of the name. A file the desktop would run rather than show (a
// .desktop entry, a script, a program, a file with an executable bit) is opened only when the user
// says yes to a question naming it.
class DesktopOpener
{
public:
    enum Result { Opened, Declined, Failed };

    // The user's answer to opening a file that would run: true to open it.
    using Question = std::function<bool(const QString &fileName)>;

    // Whether the desktop would run the file (or what it leads to) when asked to open it.
    static bool runsWhenOpened(const QString &path);
    // A local file or folder: Failed when it is not there or the desktop refused it, Declined
    // when the user said no.
    static Result openFile(const QString &path);
    // A page the program wrote itself from its own template (the map page): opened without the
    // question, which is for files from outside.
    static Result openOwnPage(const QString &path);
    // A web address (http or https only) in the desktop's browser.
    static bool openWeb(const QUrl &url);

    // The question asked before a file that would run; an empty one restores the message box.
    static void setQuestion(Question question);

private:
    static Result handOver(const QFileInfo &file);
};
