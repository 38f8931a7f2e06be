#pragma once

#include "face.h"

#include <QAbstractListModel>
#include <QList>

// The emoticon catalogue as a list model for the pickers; owns its faces.
class FaceModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { FaceIdRole = Qt::UserRole + 1, FaceNameRole, FaceSignRole };

    explicit FaceModel(QObject *parent = nullptr);
    ~FaceModel() override;

    void add(Face *face);
    void add(QList<Face *> faces);

    // The first row whose text of that role begins with text, case ignored; -1 when none.
    int findRow(int role, const QString &text) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Face *> m_faces;
};
