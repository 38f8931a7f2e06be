/*
 * Fills a transfer item from the caller's values, with the shorter constructor forwarding to the
 * longer one so that the field list is written once.
 */
#include "file.h"

// Passes 2 as filetrantype, the value for which FileListModel offers no switch to the file server.
File::File(int transid, int msgid, bool send, const QString &filepath, const QString &localname,
    const QString &remotename, const QString &createdate, const QString &suffix, const QString &totalsize,
    const QVariantMap &extra, const QString &donesize, const QString &speed, const QString &progress, bool clickbtn,
    const QString &uuid, unsigned int audiosecond, int transferresult)
    : File(transid, msgid, send, filepath, localname, remotename, createdate, suffix, totalsize, 2, extra, donesize,
        speed, progress, clickbtn, uuid, audiosecond, transferresult)
{
}

// The share, edit, download, folder and image fields are not parameters: they keep their in-class
// defaults until a setter or FileListModel::setData fills them. Members are built in the order the
// class declares them, which this list follows.
File::File(int transid, int msgid, bool send, const QString &filepath, const QString &localname,
    const QString &remotename, const QString &createdate, const QString &suffix, const QString &totalsize,
    int filetrantype, const QVariantMap &extra, const QString &donesize, const QString &speed,
    const QString &progress, bool clickbtn, const QString &uuid, unsigned int audiosecond, int transferresult)
    : m_transid(transid)
    , m_msgid(msgid)
    , m_send(send)
    , m_filepath(filepath)
    , m_localname(localname)
    , m_remotename(remotename)
    , m_createdate(createdate)
    , m_suffix(suffix)
    , m_totalsize(totalsize)
    , m_donesize(donesize)
    , m_speed(speed)
    , m_progress(progress)
    , m_extra(extra)
    , m_filetrantype(filetrantype)
    , m_clickbtn(clickbtn)
    , m_uuid(uuid)
    , m_audiosecond(audiosecond)
    , m_transferresult(transferresult)
{
}
