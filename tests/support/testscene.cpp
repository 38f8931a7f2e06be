/*
 * Keeps one process-wide list of parts, each filed under its owner's address, and walks it after a
 * test function. A pass runs the note callbacks in registration order; a failure prints the
 * descriptions and then runs the restore callbacks in reverse. Each walk goes over a copy of the
 * list, so a callback may add or forget parts without invalidating the loop's iterators.
 */
#include "testscene.h"

#include <QFile>
#include <QDebug>
#include <QTest>

#include <algorithm>
#include <vector>

namespace EkTest {

namespace {

struct Registered
{
    const void *owner;
    ScenePart part;
};

std::vector<Registered> &parts()
{
    // Built on first use, so a part registered during static initialisation already finds the
    // list.
    static std::vector<Registered> registered;
    return registered;
}

} // namespace

void addScenePart(const void *owner, ScenePart part)
{
    parts().push_back({ owner, std::move(part) });
}

void forgetSceneParts(const void *owner)
{
    auto &registered = parts();
    // An owner may hold several parts: all of them go at once, the others keep their order.
    registered.erase(std::remove_if(registered.begin(), registered.end(),
                         [owner](const Registered &entry) { return entry.owner == owner; }),
        registered.end());
}

QString describeScene()
{
    QString text;
    // A copy: a description may start or end processes.
    const std::vector<Registered> registered = parts();
    for (const Registered &entry : registered) {
        if (!entry.part.describe)
            continue;
        const QString described = entry.part.describe();
        if (!described.isEmpty())
            text += QStringLiteral("--- %1 ---\n%2\n").arg(entry.part.name, described);
    }
    return text;
}

void restoreScene()
{
    // The latest first: the stand-in answers again before the program logs out, and the program
    // closes its own windows before what is left is closed.
    const std::vector<Registered> registered = parts();
    for (auto entry = registered.rbegin(); entry != registered.rend(); ++entry) {
        if (entry->part.restore)
            entry->part.restore();
    }
}

void afterTestFunction()
{
    if (!QTest::currentTestFailed()) {
        const std::vector<Registered> registered = parts();
        for (const Registered &entry : registered) {
            if (entry.part.note)
                entry.part.note();
        }
        return;
    }
    // Taken before restoreScene(), which changes the very state the descriptions report.
    const QString scene = describeScene();
    if (!scene.isEmpty())
        qInfo().noquote() << QStringLiteral("what was there when %1 failed:\n%2").arg(QString::fromLatin1(QTest::currentTestFunction()), scene);
    restoreScene();
}

QString lastLines(const QStringList &lines, int count)
{
    // Of 10 lines with count 3, mid(7) gives the last three; of 2 lines, qMax stops at 0 and both
    // come back.
    return lines.mid(qMax(0, lines.size() - count)).join(QLatin1Char('\n'));
}

QString lastLinesOfFile(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Blank lines are dropped first, so they use up none of the count.
    return lastLines(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), count);
}

} // namespace EkTest
