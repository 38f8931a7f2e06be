#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

// The user's home-page functions of the current organisation (table funclist, ishomepage 1, a
// caption), in their home-page order, and a last "更多应用" row. GUI thread only.
class HomePageFuncListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        OrgIdRole,
        LoginEkidRole,
        CaptionRole,
        DatetimeRole,
        EditModeRole,
        EditUrlRole,
        FuncTypeRole,
        FuncIdRole,
        IStatusRole,
        ITypeRole,
        JpgNameRole,
        MemoRole,
        ModeRole,
        ParameterRole,
        PrnNoRole,
        RequestTypeRole,
        ShowOrderRole,
        UrlRole,
        FuncColorRole,
    };

    explicit HomePageFuncListModel(QObject *parent = nullptr);
    ~HomePageFuncListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the rows again (a model reset).
    void refresh();

private:
    static QVariantMap moreApplications();

    QList<QVariantMap> m_rows;
};
