#pragma once

#include "orgsteps.h"
#include "peerprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A folder offered and then changed before its receiver takes it, for the tests of both transfer
// stacks: tree/ (a.txt, keep.txt, grown.txt, sub/b.txt, sub/c.txt, sub/d.txt) and files outside it
// in the sender's HOME.
namespace ListedFolderSteps {

// The entries changeFolder() changes, each left out.
const int kChanged = 4;

// Writes the folder and the files outside; the tree the receiver must end with once a.txt,
// grown.txt, sub/b.txt and sub/c.txt changed (peer.tree entries), or a failure in *failure.
inline QJsonArray writeFolder(PeerProcess &sender, QString *failure)
{
    int seed = 20;
    for (const char *name : { "tree/a.txt", "tree/keep.txt", "tree/grown.txt", "tree/sub/b.txt", "tree/sub/c.txt",
             "tree/sub/d.txt", "outside/secret-a.txt", "outside/secret-b.txt", "outside/other-c.txt" }) {
        *failure = OrgSteps::callFails(sender, QStringLiteral("peer.writeFile"), { QString::fromLatin1(name), 5000, seed++ });
        if (!failure->isEmpty())
            return QJsonArray();
    }
    QJsonArray kept;
    const QJsonArray tree = sender.invoke(QStringLiteral("peer.tree"), { QStringLiteral("tree") }).result.toArray();
    for (const QJsonValue &entry : tree) {
        const QString path = entry.toObject().value(QStringLiteral("path")).toString();
        if (path != QLatin1String("a.txt") && path != QLatin1String("grown.txt") && path != QLatin1String("sub/b.txt")
            && path != QLatin1String("sub/c.txt"))
            kept.append(entry);
    }
    return kept;
}

// a.txt and sub/b.txt become links to the files outside, sub/c.txt another file of its size, and
// grown.txt is written over in place (the same file, 9000 bytes now).
inline bool changeFolder(const QString &home)
{
    for (const QString &name : { QStringLiteral("a.txt"), QStringLiteral("sub/b.txt") }) {
        const QString outside = home + "/outside/secret-" + name.right(5).left(1) + ".txt";
        if (!QFile::remove(home + "/tree/" + name) || !QFile::link(outside, home + "/tree/" + name))
            return false;
    }
    QFile grown(home + "/tree/grown.txt");
    if (!grown.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || grown.write(QByteArray(9000, 'g')) != 9000)
        return false;
    grown.close();
    return QFile::remove(home + "/tree/sub/c.txt") && QFile::rename(home + "/outside/other-c.txt", home + "/tree/sub/c.txt");
}

} // namespace ListedFolderSteps
