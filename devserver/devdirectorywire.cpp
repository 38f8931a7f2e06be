/*
 * Turns departments and employees into the byte records and JSON objects of the organisation
 * command, and packs the records into answers. The full and the change form of a record share one
 * head and differ in what follows it. fullPieces() has all records at hand and may cut one across
 * pieces, while ChangeBatcher takes them one at a time and keeps each whole. With the batcher,
 * finish() must follow the last add(), or the records still held are not handed on.
 */
#include "devdirectorywire.h"

#include "deventerprisecommand.h"
#include "ekwirewriter.h"

#include <QJsonDocument>

using EKSDK_NAMESPACE::EkWireWriter;

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QByteArray orderText(int order)
{
    return QByteArray::number(order);
}

// The fields both department forms begin with. The writer is returned so that each form can chain
// its own ending.
EkWireWriter &departmentHead(EkWireWriter &writer, const DevDepartment &department, int userCount)
{
    return writer.text8(utf8(department.parentNo))
        .text8(utf8(department.deptNo))
        .text8(utf8(department.name))
        .i32(userCount);
}

EkWireWriter &employeeHead(EkWireWriter &writer, const DevAccount &account)
{
    return writer.u32(account.ekid)
        .text8(utf8(account.deptNo))
        .text8(utf8(account.userNo))
        .text8(utf8(account.name))
        .text8(utf8(account.phone))
        .text8(utf8(account.tel))
        .text8(utf8(account.post))
        .u8(DevDirectoryWire::userType(account));
}

// Where each record ends in the joined record bytes.
QList<int> recordEnds(const QList<QByteArray> &records)
{
    QList<int> ends;
    int end = 0;
    for (const QByteArray &record : records) {
        // Running totals: records of 60, 30 and 40 bytes end at 60, 90 and 130.
        end += record.size();
        ends.append(end);
    }
    return ends;
}

} // namespace

QByteArray DevDirectoryWire::departmentFull(const DevDepartment &department, int userCount)
{
    EkWireWriter writer;
    departmentHead(writer, department, userCount).text32(orderText(department.order));
    return writer.packet();
}

QByteArray DevDirectoryWire::departmentChange(const DevDepartment &department, int userCount, quint8 editType)
{
    EkWireWriter writer;
    // The edit type sits between the head and the order text, the one difference from
    // departmentFull().
    departmentHead(writer, department, userCount).u8(editType).text32(orderText(department.order));
    return writer.packet();
}

QByteArray DevDirectoryWire::employeeFull(const DevAccount &account)
{
    EkWireWriter writer;
    employeeHead(writer, account).text32(orderText(account.order));
    return writer.packet();
}

QByteArray DevDirectoryWire::employeeChange(const DevAccount &account, quint8 editType, bool membersCutShort)
{
    QByteArray members = QJsonDocument(employeeExtras(account)).toJson(QJsonDocument::Compact);
    // Integer arithmetic, so 90 bytes become 60. The cut comes before the writing, so text32() is
    // given the shortened text as a complete field.
    if (membersCutShort)
        members.truncate(members.size() * 2 / 3);
    EkWireWriter writer;
    employeeHead(writer, account).u8(editType).text32(members);
    return writer.packet();
}

QJsonObject DevDirectoryWire::employeeExtras(const DevAccount &account)
{
    return { { QStringLiteral("address"), account.address }, { QStringLiteral("company"), account.company },
        { QStringLiteral("email"), account.email }, { QStringLiteral("order"), account.order },
        { QStringLiteral("signed"), account.signature } };
}

QJsonObject DevDirectoryWire::employeeDetails(const DevAccount &account)
{
    return { { QStringLiteral("ekid"), double(account.ekid) }, { QStringLiteral("deptno"), account.deptNo },
        { QStringLiteral("name"), account.name }, { QStringLiteral("userid"), account.userNo },
        { QStringLiteral("phone"), account.phone }, { QStringLiteral("tel"), account.tel },
        { QStringLiteral("job"), account.post }, { QStringLiteral("usertype"), userType(account) },
        { QStringLiteral("address"), account.address }, { QStringLiteral("email"), account.email },
        { QStringLiteral("order"), account.order }, { QStringLiteral("company"), account.company } };
}

QList<QByteArray> DevDirectoryWire::fullPieces(quint32 ekid, quint8 subCommand, const DevOrganisation &organisation,
    const QList<QByteArray> &records, int pieceBytes)
{
    const QByteArray stream = records.join();
    const QList<int> ends = recordEnds(records);
    // The count is of records that end in the piece, so a cut record is counted where its last
    // part arrives. The total is the same in every piece.
    const auto piece = [&](int from, int to, int count) {
        return DevEnterpriseCommand::answer(ekid, subCommand)
            .u8(0)
            .i32(qint32(organisation.orgId))
            .i32(organisation.version)
            .i32(records.size())
            .u8(quint8(count))
            .bytes(stream.mid(from, to - from))
            .packet();
    };

    QList<QByteArray> pieces;
    int from = 0; // first byte of the next piece
    int next = 0; // first record not yet ended in a piece
    while (next < records.size()) {
        // Whole records while they fit; the first one that does not is cut in two.
        int last = next;
        // After a cut, from lies inside record next, so only the bytes still to be sent of that
        // record count towards the limit. On leaving, last is the first record that does not end
        // in this piece.
        while (last < records.size() && last - next < kMaxRecords && ends.at(last) - from <= pieceBytes)
            ++last;
        if (last == records.size()) {
            pieces.append(piece(from, stream.size(), last - next));
            return pieces;
        }
        // With pieceBytes 100, a single record of 250 bytes gives cuts at 100 and 200 with count
        // 0, then the last 50 bytes with count 1. next stays put meanwhile, and the loop advances
        // through from alone, so pieceBytes must be above 0.
        int cut = from + pieceBytes; // no record ends within the piece: a part of a long one
        if (last > next) {
            const int cutStart = ends.at(last - 1);
            // With pieceBytes 100 and record ends 60, 90 and 130, two records fit and the cut is
            // 90 + 40 / 2 = 110. The next piece holds bytes 110 to 130 and counts one record.
            cut = cutStart + (ends.at(last) - cutStart) / 2;
        }
        pieces.append(piece(from, cut, last - next));
        from = cut;
        next = last;
    }
    // No records at all.
    pieces.append(piece(from, stream.size(), 0));
    return pieces;
}

// The organisation's number and version are copied here, so all batches of one download carry the
// same version even if the directory changes in between.
DevDirectoryWire::ChangeBatcher::ChangeBatcher(
    quint32 ekid, quint8 subCommand, const DevOrganisation &organisation, double lastDate, Out out, int batchBytes)
    : m_ekid(ekid)
    , m_subCommand(subCommand)
    , m_orgId(qint32(organisation.orgId))
    , m_version(organisation.version)
    , m_lastDate(lastDate)
    , m_out(std::move(out))
    , m_batchBytes(batchBytes)
{
}

void DevDirectoryWire::ChangeBatcher::add(const QByteArray &record)
{
    // The full batch leaves before the new record is added: with 15900 bytes held and a limit of
    // 16000, a record of 200 starts the next batch. The m_count test lets a record larger than the
    // limit go into a batch of its own, without an empty one before it.
    if (m_count > 0 && (m_count == kMaxRecords || m_records.size() + record.size() > m_batchBytes))
        handOn();
    m_records.append(record);
    ++m_count;
}

void DevDirectoryWire::ChangeBatcher::finish()
{
    // Nothing held but something already handed on means the download is complete, so a second
    // call sends nothing more.
    if (m_count > 0 || m_handedOn == 0)
        handOn();
}

void DevDirectoryWire::ChangeBatcher::handOn()
{
    m_out(DevEnterpriseCommand::answer(m_ekid, m_subCommand)
              .u8(0)
              .i32(m_orgId)
              .i32(m_version)
              .f64(m_lastDate)
              .text32(QByteArray())
              .i32(0)
              .u8(quint8(m_count))
              .bytes(m_records)
              .packet());
    // Outlives the reset below, because finish() needs to know whether any batch has left.
    ++m_handedOn;
    m_records.clear();
    m_count = 0;
}

QByteArray DevDirectoryWire::failure(quint32 ekid, quint8 subCommand, quint8 result)
{
    return DevEnterpriseCommand::answer(ekid, subCommand).u8(result).packet();
}
