#pragma once

#include "devmd5.h"
#include "ekheldfilewriter.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QThreadPool>

#include <memory>

// The file server's files in the stand-in's data folder, per organisation:
// <data>/files/<orgid>/complete/<name> holds stored files, <data>/files/<orgid>/partial/<name>
// the bytes of an upload that has not ended yet. A name from a client is one bare path
// component, so no path ever leaves its folder.
class DevFileStore
{
public:
    explicit DevFileStore(const QString &dataFolder);

    // One path component: not empty, no separator, not "." or "..", no control character.
    static bool isValidName(const QString &name);
    // A name of the form the clients give their files: 32 hexadecimal digits (an MD5).
    static bool isMd5Name(const QString &name);
    // "<md5>_min": the thumbnail of a stored picture.
    static bool isThumbnailName(const QString &name);

    // The stored file to serve under that name, made on first request for a thumbnail; empty when
    // there is none (or the name is not valid).
    QString resolve(quint32 orgId, const QString &name);
    bool exists(quint32 orgId, const QString &name) { return !resolve(orgId, name).isEmpty(); }

    QString completePath(quint32 orgId, const QString &name) const;
    QString partialPath(quint32 orgId, const QString &name) const;

    // The lower-case hexadecimal MD5 of a stored file; empty when there is none.
    QString md5Of(quint32 orgId, const QString &name);

private:
    QString organisationFolder(quint32 orgId) const;
    QString makeThumbnail(quint32 orgId, const QString &name);

    QString m_root;
};

// One upload into the store: the partial file grows chunk by chunk and becomes the stored file
// when it reaches its announced size (and, for an MD5 name, when its bytes hash to that name).
// Accepted chunks are held and written together about every megabyte (one write of many chunks
// costs the file system far less than a write each), and always before the upload ends or the
// partial file is read again.
class DevFileUpload
{
public:
    enum Outcome { Stored, More, Refused };

    DevFileUpload(DevFileStore &store, quint32 orgId, const QString &name, qint64 totalSize);
    ~DevFileUpload();
    DevFileUpload(const DevFileUpload &) = delete;
    DevFileUpload &operator=(const DevFileUpload &) = delete;

    // Opens the partial file: the bytes of an earlier, broken upload of the same name stay when
    // they are fewer than the size; false when the file cannot be opened.
    bool open(QString *error);

    QString name() const { return m_name; }
    qint64 totalSize() const { return m_total; }
    // The next byte the store expects.
    qint64 position() const { return m_position; }
    bool finished() const { return m_finished; }

    // Stores a chunk that must start at position() and stay within the size. Stored: the file is
    // complete and in place; Refused: error says why, and position() is where the file ends (a
    // failed write drops the chunks held with it).
    Outcome append(qint64 startPos, const QByteArray &data, QString *error);

private:
    Outcome complete(QString *error);
    void storeHeld();
    void hashLater(const QByteArrayList &chunks);

    DevFileStore &m_store;
    quint32 m_orgId;
    QString m_name;
    qint64 m_total;
    qint64 m_position = 0;
    qint64 m_hashed = 0; // bytes of the file handed to the hash
    bool m_finished = false;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<EKSDK_NAMESPACE::EkHeldFileWriter> m_writer;
    DevMd5 m_hash;
    // Hashes the chunks in order beside the connection's thread; waited for at the end.
    QThreadPool m_hasher;
};
