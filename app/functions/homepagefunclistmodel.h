#pragma once

#include "homepagelistbase.h"

// The user's home-page functions followed by one extra tile "更多应用" (function type 111, the
// application-management window), for the "more" page and the widget application page.
class HomePageFuncListModel : public HomePageListBase
{
    Q_OBJECT

public:
    explicit HomePageFuncListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    using FuncCatalogueListModel::refresh;
    // Stores the filtered array; an empty array filters the last non-empty one again.
    void refresh(FuncListModel *catalogue, const QJsonArray &array);

private:
    QJsonArray m_lastArray;
};
