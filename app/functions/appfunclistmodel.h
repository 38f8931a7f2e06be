#pragma once

#include "homepagelistbase.h"

#include <QRecursiveMutex>

// The user's home-page functions without the extra tile: the "常用应用" grid of the
// application-management window.
class AppFuncListModel : public HomePageListBase
{
    Q_OBJECT

public:
    explicit AppFuncListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    void refresh() override;
    void refresh(FuncListModel *catalogue, const QJsonArray &array);

private:
    mutable QRecursiveMutex m_mutex;
};
