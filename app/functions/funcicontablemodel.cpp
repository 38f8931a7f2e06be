/*
 * Reads the shared icon table and looks up a tile colour by icon name, with "000000" as the answer
 * for an unknown icon.
 */
#include "funcicontablemodel.h"

#include "ekloggermanager.h"

FuncIconTableModel::FuncIconTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("funcicon"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FuncIconTableModel") }, EKSDK_NAMESPACE::Trace);
}

FuncIconTableModel::~FuncIconTableModel() = default;

QHash<int, QByteArray> FuncIconTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { JpgNameRole, "jpgname" }, { TypeRole, "type" },
        { ColorRole, "color" } };
    return names;
}

QString FuncIconTableModel::getFuncColor(const QString &jpgName)
{
    // Validity decides here, not emptiness: a row whose stored colour is an empty text returns
    // that empty text, not the default.
    const QVariant color = firstValue(QStringLiteral("select color from funcicon where jpgname = ? "), { jpgName });
    return color.isValid() ? color.toString() : QStringLiteral("000000");
}
