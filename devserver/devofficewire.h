#pragma once

#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>

class DevRequest;
class DevServer;
struct DevAccount;
struct DevOfficeReport;

// The head of an office request: [command][orgid i32][account u32][sub-command][body length i32]
// for 123 to 125, [122][account u32][sub-command] for notes.
struct DevOfficeHead
{
    quint8 command = 0;
    qint32 orgId = 0;
    quint32 ekid = 0; // the account the client wrote; only the diary comment list reads it
    quint8 subCommand = 0;
};

// What the stand-in's office commands (notes, diaries, project plans, schedules) share on the
// wire: reading request heads strictly, starting answers, fitting list entries into one frame,
// and who a list of people names.
class DevOfficeWire
{
public:
    // Where the sub-command byte of 123 to 125 stands: [command][orgid][account][sub-command].
    static constexpr int kSubCommandAt = 9;
    static const quint8 kOk = 0;
    static const quint8 kRefused = 1;

    // The acting account (the session's, never one the packet names); null, with a log line, when
    // no-one is logged in on the connection.
    static const DevAccount *actor(const DevRequest &request);
    // Whether the head names the actor's own organisation.
    static bool sameOrganisation(const DevOfficeHead &head, const DevAccount &actor);

    // Reads the head; the body must be as long as its length field says. False (logged, nothing
    // answered) for a malformed head.
    static bool readHead(const DevRequest &request, DevOfficeHead &head, EKSDK_NAMESPACE::EkWireReader &body);
    // The body was read whole, to its last byte; otherwise the request is logged as malformed.
    static bool finished(
        const DevRequest &request, const DevOfficeHead &head, const EKSDK_NAMESPACE::EkWireReader &body);
    static void dropMalformed(const DevRequest &request, const DevOfficeHead &head);
    static void dropUnknown(const DevRequest &request, const DevOfficeHead &head);

    // [command][orgid i32][account u32][sub-command] (for notes [122][account u32][sub-command]).
    static EKSDK_NAMESPACE::EkWireWriter start(const DevOfficeHead &head, quint32 account);
    static EKSDK_NAMESPACE::EkWireWriter start(const DevOfficeHead &head, quint32 account, quint8 subCommand);

    // Whether a reply of that many bytes fits one frame.
    static bool fits(int size);
    // How many of the entries, in order, fit one frame after the bytes used and their count.
    static int fitting(int used, const QList<QByteArray> &entries);
    // [count u16][entries]: the entries, in order, while the answer still fits one frame.
    static void appendEntries(EKSDK_NAMESPACE::EkWireWriter &answer, const QList<QByteArray> &entries);

    // A progress report of a schedule's or plan's details answer: [userid t8][refer t16]
    // [completionrate][referdate][isdiary][extra t32].
    static QByteArray reportEntry(const DevOfficeReport &report);
    // A report as a client files it: [userid t8][refer t16][completionrate][isstatus][isdiary]
    // [extra t32]. The reporter is the actor, not the user id the client wrote.
    static DevOfficeReport readReport(EKSDK_NAMESPACE::EkWireReader &body, const DevAccount &actor);
    // A details answer: [id][count u16][the reports filed after the day number, in the order
    // filed]; none for a record the account may not see (null).
    static QByteArray reportsAnswer(
        const DevOfficeHead &head, quint32 account, qint32 id, const QList<DevOfficeReport> *reports, double after);

    // Whether the list (items separated by ";" or ",") names the account by user number, account
    // number or phone.
    static bool names(const QByteArray &list, const DevAccount &account);

    // The records changed after the day number, oldest change first; with count > 0 the page-th
    // run of count of them (pages from 0).
    template <typename Record>
    static QList<const Record *> changedAfter(QList<const Record *> records, double after, int page, int count)
    {
        records.erase(std::remove_if(records.begin(), records.end(),
                          [after](const Record *record) { return record->changed <= after; }),
            records.end());
        std::sort(
            records.begin(), records.end(), [](const Record *a, const Record *b) { return a->changed < b->changed; });
        return count > 0 ? records.mid(page * count, count) : records;
    }

    // Control "office-send <ekid> <hex payload>": sends an office packet (first byte 122 to 125)
    // as it is to the account's live connections, for tests of malformed answers.
    static QJsonObject sendRaw(DevServer &server, const QString &arguments);
};
