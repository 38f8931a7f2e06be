#pragma once

#include "eksdk_global.h"
#include "enterprisehttp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

EKSDK_BEGIN_NAMESPACE

// A directory page of the organisation HTTP service read as its answer comes in: once the members
// before the list say it is listed (success, status 100), the list's entries are read as they
// arrive and handed on in parts of at least PartEntries, each a page of its own with "more" true,
// so that they are stored while the rest comes. The last page (no "more") brings the entries left
// and says how the answer ended: as EnterpriseHttp::directoryPage reads the whole answer. An
// answer that does not read as it is written (members after the list, an entry that is no JSON,
// the answer cut short) ends in a page with "partsDropped" true: the parts handed on before came
// from no whole answer, and the page is the whole answer's reading (for an answer cut short,
// result -1).
class EKSDK_PRIVATE_EXPORT DirectoryPageStream
{
public:
    static const int PartEntries = 2000;

    DirectoryPageStream(QString replyListKey, QString mapListKey, EnterpriseHttp::EntryListMaker makeList);

    // The parts of the entries read up to the end of what came so far.
    QList<QVariantMap> feed(const QByteArray &bytes);
    // The last page once the answer is over; false (nothing to report) for an empty answer that
    // handed on no part.
    bool finish(QVariantMap *page);
    bool handedOnParts() const { return m_partsHanded; }
    // The members before the list, or the entry begun, are longer than a directory entry may be
    // (EkReplyLimit::DirectoryEntryBytes): the answer is no directory page.
    bool unfinishedTooLong() const;
    // The bytes of the answer fed so far.
    qint64 bytesRead() const { return m_text.size(); }

private:
    enum State { Head, Entries, Tail, Whole };

    bool readHead();
    bool readEntries(QList<QVariantMap> *parts);
    void addEntry(const QByteArray &text);
    QVariantMap takePart(bool more);
    // The end of the JSON value at from: an index past it, -1 while it is not complete, -2 when it
    // cannot be one.
    int valueEnd(int from) const;
    int stringEnd(int from) const;
    void skipSpace();
    bool take(char c);

    QString m_replyListKey;
    QString m_mapListKey;
    EnterpriseHttp::EntryListMaker m_makeList;
    QByteArray m_text;
    int m_pos = 0;
    State m_state = Head;
    // The members before the list, as a JSON object's text.
    QByteArray m_head = "{";
    double m_lastDate = 0;
    int m_orgId = 0;
    std::unique_ptr<EnterpriseHttp::EntryList> m_entries;
    QString m_parentNo;
    bool m_anyEntry = false;
    bool m_partsHanded = false;
    bool m_broken = false;
};

EKSDK_END_NAMESPACE
