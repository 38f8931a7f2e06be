#pragma once

#include "funccataloguelistmodel.h"

// Every function of the current organisation and account that is not withdrawn (istatus 2),
// with the home-page roles 277 "ishomepage" and 278 "homepageorder".
class FuncListModel : public FuncCatalogueListModel
{
    Q_OBJECT

public:
    explicit FuncListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QString rowFilter() const override;
};
