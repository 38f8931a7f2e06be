/*
 * Keeps the faces in one list that only grows until destruction, so a row found by findRow stays
 * valid while views read id, name and sign through data.
 */
#include "facemodel.h"

FaceModel::FaceModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

FaceModel::~FaceModel()
{
    qDeleteAll(m_faces);
    m_faces.clear();
}

void FaceModel::add(Face *face)
{
    beginInsertRows(QModelIndex(), m_faces.size(), m_faces.size());
    m_faces << face;
    endInsertRows();
}

void FaceModel::add(QList<Face *> faces)
{
    // An empty list would give beginInsertRows a last row before its first. With 3 faces held and
    // 2 added, the range is rows 3 to 4.
    if (faces.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_faces.size(), m_faces.size() + faces.size() - 1);
    m_faces << faces;
    endInsertRows();
}

int FaceModel::findRow(int role, const QString &text) const
{
    // match reads column 0 through data() and stops after one hit. On an empty model the start
    // index is invalid and the result is empty.
    const QModelIndexList hits
        = match(index(0, 0), role, text, 1, Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap));
    return hits.isEmpty() ? -1 : hits.first().row();
}

int FaceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_faces.size();
}

QVariant FaceModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_faces.size())
        return QVariant();
    const Face *face = m_faces.at(index.row());
    switch (role) {
    case FaceIdRole:
        return face->id();
    case FaceNameRole:
        return face->name();
    case FaceSignRole:
        return face->sign();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> FaceModel::roleNames() const
{
    return { { FaceIdRole, "faceid" }, { FaceNameRole, "facename" }, { FaceSignRole, "facesign" } };
}
