#pragma once

#include "csqltablemodel.h"

#include <QVariantList>

// Colleagues' comments on diaries (table diaryrefer), at most one per commenter and diary, kept
// per account.
class DiaryReferTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        DiaryEkidRole,
        ReferPhoneRole,
        DiaryIdRole,
        ReferContentRole,
        ReferDateRole,
        ExtraRole,
        CreateTypeRole,
        LoginEkidRole,
    };

    DiaryReferTableModel(QSqlDatabase db, QObject *parent);
    ~DiaryReferTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // One diary's refer-details reply ({"orgid", "ekid", "diaryid", "referlist": [{"phone", "refer",
    // "referdate", "extra"}]}), in one transaction: a commenter's newer comment replaces the older.
    Q_INVOKABLE void updateDiaryRefers(QVariant variant);
    int getDiaryReferCountByEkid(QString ekid, int diaryid);
    // {"name", "diaryekid", "phone", "diaryid", "refer", "referdate"} per comment, newest first.
    QVariantList getDiaryRefersByEkid(QString ekid, int diaryid);
};
