#pragma once

#include "desktopopener.h"
#include "urlcatcher.h"

#include <QDesktopServices>
#include <QStringList>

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
