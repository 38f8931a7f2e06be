#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What a test function leaves behind: the stand-ins, peers and the program's windows of the test
// register here what they can tell about themselves and how they go back to a clean start. After
// each test function that passed, each part notes the state the next one starts from; when one
// fails, its cleanup prints what was there (so that a failure seen once in CI can be understood from
// its output) and then restores the noted state, so that one failure reads as one.
namespace EkTest {

struct ScenePart
{
    QString name;
    std::function<QString()> describe; // what is there now; may be empty
    std::function<void()> restore; // back to the state noted last; may be empty
    std::function<void()> note = {}; // notes the state a test function starts from; may be empty
};

// Registers a part under the owner's address; forget() takes it out (at the owner's end).
void addScenePart(const void *owner, ScenePart part);
void forgetSceneParts(const void *owner);

// The text of every registered part.
QString describeScene();
// Every part's restore, the latest registered first.
void restoreScene();

// After each test function: when it failed, prints the scene into the test's output and restores
// the clean start. Called by CleanStart::cleanup() and by the cleanup() of a test that has its own.
void afterTestFunction();

// The last lines of a text, for scene descriptions.
QString lastLines(const QStringList &lines, int count);
QString lastLinesOfFile(const QString &path, int count);

// Base of a test class whose functions share programs, windows or a stand-in.
class CleanStart : public QObject
{
    Q_OBJECT
protected slots:
    void cleanup() { afterTestFunction(); }
};

} // namespace EkTest
