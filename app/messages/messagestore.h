#pragma once

#include <QString>

class EmpTableModel;
class MsgRecordTableModel;

// What the message tables read of the session: the logged-in account and organisation, and the
// names of colleagues.
namespace MessageStore {

// The current organisation; the empty text (never NULL) before an organisation log-in.
QString orgId();
// The logged-in account in decimal; empty before a log-in.
QString ownEkid();
// A colleague's name from the directory of the current organisation; empty when unknown.
QString employeeName(const QString &ekid);
// A colleague's name from the directory, else the one the conversation with him was stored under
// (a colleague removed from the directory since); empty when neither knows it.
QString knownName(const QString &ekid);
// The shared model of the one-to-one records; null when the database has none.
MsgRecordTableModel *recordModel();
// The shared model of the directory's employees; null when the database has none.
EmpTableModel *empModel();
// The local path of a file URL; a plain path stays as it is.
QString localPathOf(const QString &fileUrl);
// A folder as the library sends it: the sum of the sizes of the visible plain files in it and its
// visible subfolders, and how many entries it leaves out (hidden files and folders, each counted
// once; symbolic links, pipes, sockets, devices).
struct FolderContents
{
    qint64 size = 0;
    int leftOut = 0;
};
FolderContents folderContents(const QString &path);

} // namespace MessageStore
