#pragma once

#include "funccataloguelistmodel.h"

#include <QJsonArray>
#include <QStringList>

class FuncListModel;

// What the two home-page models share: the user's home-page functions that have a caption, in
// home-page order, and the filter of a home-page array against the catalogue.
class HomePageListBase : public FuncCatalogueListModel
{
    Q_OBJECT

public:
    explicit HomePageListBase(QObject *parent = nullptr);

    // The elements of the array whose "funid" names a catalogue row exactly (an empty or
    // non-text id names none), first occurrence of each id only, in the array's order.
    static QJsonArray checkListData(FuncListModel *catalogue, const QJsonArray &array);
    // The ids of the home-page functions, in home-page order.
    QStringList getFuncList();
    // The filtered array of the last refresh(catalogue, array).
    QJsonArray filteredArray() const { return m_filtered; }

protected:
    QString rowFilter() const override;
    bool homePageOrder() const override { return true; }

    FuncListModel *m_catalogue = nullptr;
    QJsonArray m_filtered;
};
