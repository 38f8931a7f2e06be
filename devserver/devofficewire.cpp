/*
 * Reads and builds the parts that the office commands 122 to 125 have in common. For a request,
 * readHead fills the head and sets the body reader just behind it, and finished tells whether the
 * body was then read exactly to its end. An answer begins with start, and a list goes on through
 * appendEntries, which measures what is already written to decide how many entries still fit. No
 * state is kept here; everything travels in the request, the head and the reader or writer.
 */
#include "devofficewire.h"

#include "devlog.h"
#include "devofficestore.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekpackager.h"

#include <QRegularExpression>

using EKSDK_NAMESPACE::EkPackager;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

const quint8 kNote = 122;
const quint8 kFirstOffice = 122;
const quint8 kLastOffice = 125;
// Bytes before the body in 123 to 125: 1 command, 4 organisation, 4 account, 1 sub-command and 4
// body length. A payload of 20 bytes must therefore state a body length of 6.
const int kHeadSize = 14;

} // namespace

const DevAccount *DevOfficeWire::actor(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("office request cmd=%1").arg(request.command()));
    return ekid == 0 ? nullptr : request.state().findAccount(ekid);
}

bool DevOfficeWire::sameOrganisation(const DevOfficeHead &head, const DevAccount &actor)
{
    return head.orgId == qint32(actor.orgId);
}

bool DevOfficeWire::readHead(const DevRequest &request, DevOfficeHead &head, EkWireReader &body)
{
    const QByteArray &payload = request.payload();
    EkWireReader reader(payload);
    head.command = reader.u8();
    // Notes carry neither the organisation nor the length field, so their head is 6 bytes long and
    // orgId keeps the value it had.
    if (head.command != kNote)
        head.orgId = reader.i32();
    head.ekid = reader.u32();
    head.subCommand = reader.u8();
    // The body length of 123 to 125 counts every byte after the head.
    const bool lengthRight = head.command == kNote || reader.i32() == payload.size() - kHeadSize;
    if (reader.failed() || !lengthRight) {
        dropMalformed(request, head);
        return false;
    }
    body = EkWireReader(payload, reader.pos());
    return true;
}

bool DevOfficeWire::finished(const DevRequest &request, const DevOfficeHead &head, const EkWireReader &body)
{
    // Bytes left over count as malformed just as missing ones do.
    if (!body.failed() && body.atEnd())
        return true;
    dropMalformed(request, head);
    return false;
}

void DevOfficeWire::dropMalformed(const DevRequest &request, const DevOfficeHead &head)
{
    DevLog::write(QStringLiteral("malformed office request cmd=%1 sub=%2 len=%3 %4, dropped")
                      .arg(request.command())
                      .arg(head.subCommand)
                      .arg(request.payload().size())
                      .arg(request.origin()));
}

void DevOfficeWire::dropUnknown(const DevRequest &request, const DevOfficeHead &head)
{
    DevLog::write(QStringLiteral("unknown office request cmd=%1 sub=%2 len=%3 %4, dropped")
                      .arg(request.command())
                      .arg(head.subCommand)
                      .arg(request.payload().size())
                      .arg(request.origin()));
}

EkWireWriter DevOfficeWire::start(const DevOfficeHead &head, quint32 account)
{
    return start(head, account, head.subCommand);
}

EkWireWriter DevOfficeWire::start(const DevOfficeHead &head, quint32 account, quint8 subCommand)
{
    EkWireWriter writer;
    writer.u8(head.command);
    if (head.command != kNote)
        writer.i32(head.orgId);
    writer.u32(account).u8(subCommand);
    return writer;
}

bool DevOfficeWire::fits(int size)
{
    return size <= EkPackager::maxPayloadSize();
}

int DevOfficeWire::fitting(int used, const QList<QByteArray> &entries)
{
    // The 2 bytes are the u16 count written before the entries. With 20 bytes used, entries of 10
    // and room for 45, size runs 22, 32, 42; a third entry would make 52, so the result is 2.
    int size = used + 2;
    int count = 0;
    // Stops at the first entry that does not fit, even if a later one is shorter, so the entries
    // sent are an unbroken run from the start. 0xFFFF is the most the count can hold.
    while (count < entries.size() && count < 0xFFFF && fits(size + entries.at(count).size()))
        size += entries.at(count++).size();
    return count;
}

void DevOfficeWire::appendEntries(EkWireWriter &answer, const QList<QByteArray> &entries)
{
    // Must be worked out before the count is written, since fitting adds those 2 bytes itself.
    const int count = fitting(answer.size(), entries);
    if (count < entries.size())
        DevLog::write(
            QStringLiteral("office list cut to %1 of %2 entries to fit one frame").arg(count).arg(entries.size()));
    answer.u16(quint16(count));
    for (int i = 0; i < count; ++i)
        answer.bytes(entries.at(i));
}

QByteArray DevOfficeWire::reportEntry(const DevOfficeReport &report)
{
    return EkWireWriter()
        .text8Cut(report.userId)
        .text16(report.text)
        .u8(report.rate)
        .f64(report.date)
        .u8(report.diary)
        .text32(report.extra)
        .packet();
}

DevOfficeReport DevOfficeWire::readReport(EkWireReader &body, const DevAccount &actor)
{
    // Read only to move past the client's user id to the text behind it.
    body.text8();
    DevOfficeReport report;
    report.ekid = actor.ekid;
    report.userId = actor.userNo.toUtf8();
    report.text = body.text16();
    report.rate = body.u8();
    report.status = body.u8();
    report.diary = body.u8();
    report.extra = body.text32();
    return report;
}

QByteArray DevOfficeWire::reportsAnswer(
    const DevOfficeHead &head, quint32 account, qint32 id, const QList<DevOfficeReport> *reports, double after)
{
    QList<QByteArray> entries;
    for (const DevOfficeReport &report : reports ? *reports : QList<DevOfficeReport>()) {
        if (report.date > after)
            entries.append(reportEntry(report));
    }
    EkWireWriter answer = start(head, account);
    answer.i32(id);
    appendEntries(answer, entries);
    return answer.packet();
}

bool DevOfficeWire::names(const QByteArray &list, const DevAccount &account)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    const QStringList items = QString::fromUtf8(list).split(separators, Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QString name = item.trimmed();
        // A blank item, as in "7; ;8", trims to nothing and must not match an account whose phone
        // is empty. Whole items are compared, so "12" does not name account 1.
        if (!name.isEmpty()
            && (name == account.userNo || name == QString::number(account.ekid) || name == account.phone))
            return true;
    }
    return false;
}

QJsonObject DevOfficeWire::sendRaw(DevServer &server, const QString &arguments)
{
    const QStringList parts = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const quint32 ekid = parts.value(0).toUInt();
    const QByteArray payload = QByteArray::fromHex(parts.value(1).toLatin1());
    // The empty test has to come before at(0). For "5 7a00" the first byte is 0x7a, which is 122
    // and accepted.
    if (parts.size() != 2 || ekid == 0 || payload.isEmpty() || quint8(payload.at(0)) < kFirstOffice
        || quint8(payload.at(0)) > kLastOffice)
        return { { QStringLiteral("error"), QStringLiteral("expects: office-send <ekid> <hex of an office packet>") } };
    const int sent = server.sendToAccount(ekid, payload);
    DevLog::write(QStringLiteral("office-send ekid=%1 cmd=%2 len=%3 connections=%4")
                      .arg(ekid)
                      .arg(quint8(payload.at(0)))
                      .arg(payload.size())
                      .arg(sent));
    return { { QStringLiteral("sent"), sent } };
}
