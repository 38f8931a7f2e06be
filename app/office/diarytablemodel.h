#pragma once

#include "csqltablemodel.h"

#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

// The work diaries (table diary), three lists side by side by datasrc: 1 the organisation's
// feed, 2 one colleague's diaries, 3 the user's own. A diary is known by its dailylogid (kept in
// the entry's "extra" record); the merges key on account, organisation, dailylogid and list.
class DiaryTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        DiaryIdRole,
        PhoneRole,
        CreateDateRole,
        LastDateRole,
        MsgTypeRole,
        CaptionRole,
        ContentRole,
        StatusRole,
        SelfReferRole,
        ReferCountRole,
        ReferRole,
        UserListRole,
        DataSrcRole,
        DailyLogIdRole,
        DailyLogTypeRole,
        LongitudeRole,
        LatitudeRole,
        HightRole,
        AddrRole,
        EditTypeRole,
        UnUploadRole,
        CircleListRole,
    };
    enum DataSrc { Feed = 1, Colleague = 2, Own = 3 };

    DiaryTableModel(QSqlDatabase db, QObject *parent);
    ~DiaryTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The sync cursor of a list for one author; 0 when none.
    double getLastDate(QString orgid, QString phone, int datasrc);
    void clearDiary(int orgid, int datasrc);
    // Merges a server list in one transaction: edittype 2 removes the stored diary, anything else
    // replaces it whole; in the own list a diary written here and not yet acknowledged is kept.
    // Attachments in "extra" replace the diary's stored ones. Runs by name on a task thread.
    Q_INVOKABLE void updateDiary(int orgid, int datasrc, QVariant variant);
    // The server's answer to one uploaded change: acknowledged, or removed for a deletion.
    Q_INVOKABLE void updateOneDiary(int orgid, int datasrc, QVariant variant);
    // The diary extra record of a list entry or an answer (a JSON object, its text or a map).
    static QJsonObject extraRecord(const QVariant &value);
    // Ends the uploads of an own diary the server will never accept (expired, already read).
    void endUpload(int orgid, QString dailylogid);
    // Stores a diary the user wrote (extra carries its dailylogid), marked for upload.
    void saveMyDiaryInfo(QVariant diary, QVariant extra);
    // The own diaries still to upload, each as one change map with a nested "extra".
    QVariantList uploadDiaryFormLocal();
    QVariantMap getLastDiaryFromLocal();
    QString getCircleListById(QString dailylogid);

private:
    QMap<int, QVariant> keyOf(const QString &orgid, const QString &dailylogid, int datasrc) const;
    static QString ownPhone();
};
