#pragma once

#include "devstate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <functional>

// The directory records as the organisation command carries them, and the answers that hold
// them: a full download cut into pieces (a record may run from one piece into the next) and the
// change batches of a changed-since download.
class DevDirectoryWire
{
public:
    // Bytes of whole records a piece or batch holds at most (one split record may add to a piece).
    static constexpr int kPieceBytes = 16000;
    // A piece's or batch's record count is one byte.
    static constexpr int kMaxRecords = 255;

    // parentno, deptno, name, usercount, [edittype,] extra (the serial number).
    static QByteArray departmentFull(const DevDepartment &department, int userCount);
    static QByteArray departmentChange(const DevDepartment &department, int userCount, quint8 editType);
    // ekid, deptno, userid, name, phone, tel, post, usertype, extra (the serial number).
    static QByteArray employeeFull(const DevAccount &account);
    // As the full form up to usertype, then edittype and the JSON of employeeExtras().
    // With membersCutShort the member text stops two thirds of the way (no JSON object).
    static QByteArray employeeChange(const DevAccount &account, quint8 editType, bool membersCutShort = false);
    // {"address","company","email","order","signed"}: what the change form and the push carry.
    static QJsonObject employeeExtras(const DevAccount &account);
    // The employee as the details and search answers give it: "ekid", "deptno", "name", "userid",
    // "phone", "tel", "job", "usertype", "address", "email", "order", "company".
    static QJsonObject employeeDetails(const DevAccount &account);
    // 0 administrator, 1 member.
    static quint8 userType(const DevAccount &account) { return account.administrator ? 0 : 1; }

    // [87][ekid][sub][0][orgid][version][total][count][record bytes] pieces. Whole records fill a
    // piece up to pieceBytes or kMaxRecords; the record that does not fit is cut in two, its first
    // half ending this piece and the rest starting the next. Always at least one piece.
    static QList<QByteArray> fullPieces(quint32 ekid, quint8 subCommand, const DevOrganisation &organisation,
        const QList<QByteArray> &records, int pieceBytes = kPieceBytes);
    // Cuts the records of a changed-since download, as they come, into
    // [87][ekid][sub][0][orgid][version][lastdate][extra, 32-bit length][0, 32 bits][count][records]
    // batches of whole records (at least one, possibly empty); each batch is handed on as soon as it
    // is full, so that it can leave before the next record is built.
    class ChangeBatcher
    {
    public:
        using Out = std::function<void(const QByteArray &batch)>;
        ChangeBatcher(quint32 ekid, quint8 subCommand, const DevOrganisation &organisation, double lastDate, Out out,
            int batchBytes = kPieceBytes);
        void add(const QByteArray &record);
        // Hands the batch being filled on; an empty one when no batch went before.
        void finish();

    private:
        void handOn();

        quint32 m_ekid;
        quint8 m_subCommand;
        qint32 m_orgId;
        qint32 m_version;
        double m_lastDate;
        Out m_out;
        int m_batchBytes;
        QByteArray m_records;
        int m_count = 0;
        int m_handedOn = 0;
    };
    // [87][ekid][sub][result]
    static QByteArray failure(quint32 ekid, quint8 subCommand, quint8 result);
};
