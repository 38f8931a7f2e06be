#pragma once

#include "csqltablemodel.h"

// One row per icon picture of the function catalogue (table funcicon, shared by every account):
// its name, kind and tile colour. The picture itself is a PNG file named by the icon in the image
// folder.
class FuncIconTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role { IdRole = 257, JpgNameRole, TypeRole, ColorRole };

    FuncIconTableModel(QSqlDatabase db, QObject *parent);
    ~FuncIconTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The tile colour of an icon (six hexadecimal digits), "000000" when the icon has no row.
    QString getFuncColor(const QString &jpgName);
};
