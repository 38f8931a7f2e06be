#pragma once

#include "desktopopener.h"
#include "urlcatcher.h"

#include <QDesktopServices>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// While it lives, what the program hands the desktop's opener is caught instead of opened: URLs
// of the schemes given land in opened(), and the question before a file that would run is
// answered with answer, the file's name noted in asked.
class DesktopCatcher
{
public:
    explicit DesktopCatcher(bool answerGiven = false, const QStringList &schemes = { QStringLiteral("file") })
        : answer(answerGiven)
        , m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, &m_urls, "open");
        DesktopOpener::setQuestion([this](const QString &fileName) {
            asked << fileName;
            return answer;
        });
    }

    ~DesktopCatcher()
    {
        DesktopOpener::setQuestion({});
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> &opened() { return m_urls.opened; }

    QStringList asked;
    bool answer;

private:
    UrlCatcher m_urls;
    QStringList m_schemes;
};

// While it lives, the desktop offers no opener: no xdg-open (nor any browser) in PATH and none named
// by BROWSER, so what the program hands the desktop is refused, as on a desktop without one. Qt
// keeps a launcher once it found one: use it before anything went to the desktop uncaught.
class NoDesktopOpener
{
public:
    NoDesktopOpener()
    {
        for (const char *name : { "PATH", "BROWSER", "DEFAULT_BROWSER" }) {
            if (qEnvironmentVariableIsSet(name))
                m_kept.append({ name, qgetenv(name) });
            qunsetenv(name);
        }
        qputenv("PATH", QFile::encodeName(m_empty.path()));
    }

    ~NoDesktopOpener()
    {
        qunsetenv("PATH");
        for (const auto &kept : m_kept)
            qputenv(kept.first, kept.second);
    }

private:
    QTemporaryDir m_empty;
    QList<QPair<const char *, QByteArray>> m_kept;
};
