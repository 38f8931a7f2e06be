#pragma once

#include <QAbstractListModel>
#include <QDateTime>

class DiaryReferTableModel;
class DiaryTableModel;

// One diary list of table diary for the views (feed, one colleague's or the own), chosen by
// organisation, phone and list number. Dates come as day texts, the feed's caption as the
// author's name, recipients as employee records, circles as id and name pairs, and the number of
// stored comments.
class DiaryListModel : public QAbstractListModel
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
        EditStatusRole,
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
        CircleListRole,
    };

    explicit DiaryListModel(QObject *parent = nullptr);
    ~DiaryListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setOrgId(const QString &orgid) { m_orgId = orgid; }
    void setPhone(const QString &phone) { m_phone = phone; }
    void setDataSrc(const int &datasrc) { m_dataSrc = datasrc; }
    // The creation of a row as a local date-time (the day texts of the roles carry no time).
    QDateTime createdAt(int row) const;
    // The stored list (the feed without the user's own diaries), newest created first.
    void refresh();
    // The colleague's diaries known from the feed, newest change first.
    void otherRefresh();

private:
    void select(const QString &condition, const QVariantList &values, const char *sortColumn);
    QVariant stored(int row, int role) const;
    QVariantList recipients(int row) const;
    QVariantList circles(int row) const;
    int commentCount(int row) const;

    DiaryTableModel *m_table;
    DiaryReferTableModel *m_comments;
    QString m_orgId;
    QString m_phone;
    int m_dataSrc = -1;
};
