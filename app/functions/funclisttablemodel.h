#pragma once

#include "csqltablemodel.h"

#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The organisation's catalogue of functions (table funclist), per organisation and account: the
// merge of the catalogue reply, the home-page marks, the icon marks that make the catalogue
// cursor, and the readers of the function controller, the application pages and the office
// features (their display captions come from the title rows, itype 3).
class FuncListTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        LoginEkidRole,
        CaptionRole,
        DateTimeRole,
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
        LastDateTimeRole,
        IsHomePageRole,
        HomePageOrderRole,
        FunTypeCodeRole,
    };

    FuncListTableModel(QSqlDatabase db, QObject *parent);
    ~FuncListTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges a catalogue reply in one transaction, keeping each function's home-page state.
    // {"funciconlist": one icon name per entry, "functypelist": {"funcid","parameter"} per entry};
    // both lists are empty when the merge could not be committed.
    QVariantMap updateFuncList(const QVariant &reply);
    void clearAllHomePageFuncData();
    // Marks the functions of a home-page reply ("function": {"data": [{"funid","orderid"}]}).
    bool updateHomePageFuncData(const QVariant &reply);
    // Marks every function of that icon as having its icon since its last change.
    bool synchronousLastDateTime(const QString &jpgName);
    // The catalogue cursor of an organisation and account: the change time of the newest
    // function whose icon has arrived since its change, never later than the newest change; 0
    // when no function carries the mark.
    double getLastDate(const QString &orgId, const QString &ekid);
    // The caption of a function type's title row; empty when there is none.
    QString getFunctionName(int funcType);
    // Functions of a category whose icon is stored, with "jpgname" as the icon file's URL and
    // "funccolor" as its tile colour.
    QVariantList getFuncListByFunTypeCode(int code);
    // The home-page function ids, in home-page order.
    QStringList getHomePageFuncIdList();
    bool isAllIconDownloaded();
    void clearFuncList(const QString &orgId, const QString &ekid);

    // A JSON object the library hands over as a QJsonObject, a map or a JSON text.
    static QJsonObject jsonObjectOf(const QVariant &value);
    // The URL of an icon's PNG file in the image folder.
    static QUrl iconUrl(const QString &jpgName);

private:
    static QString currentOrg();
    static QString currentAccount();
    void mergeEntry(const QVariant &orgId, const QVariant &ekid, const QVariantMap &entry);
};
