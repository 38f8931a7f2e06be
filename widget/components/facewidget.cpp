#include "facewidget.h"

#include "facecontroller.h"

#include <QGridLayout>
#include <QPushButton>

namespace {

// Only the emoticons with a picture get a button; the catalogue's blank rows come after them.
const int FaceCount = 78;
const int Columns = 10;
const int CellSize = 31;

} // namespace

FaceWidget::FaceWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setFixedSize(311, 249);
    setFocusPolicy(Qt::StrongFocus);
    FaceModel *faces = FaceController::getInstance()->model();
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int row = 0; row < FaceCount; ++row) {
        const QModelIndex face = faces->index(row, 0);
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("faceButton"));
        button->setFixedSize(30, 30);
        button->setFlat(true);
        // Clicking must not take the focus from the picker, or it would close at once.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(QIcon(QStringLiteral(":/qml/ekvo/components/images/face/face_%1.png")
                                  .arg(faces->data(face, FaceModel::FaceIdRole).toString())));
        button->setIconSize(QSize(25, 25));
        button->setToolTip(faces->data(face, FaceModel::FaceNameRole).toString());
        connect(button, &QPushButton::clicked, this, [this, button] { onFaceClicked(button); });
        grid->addWidget(button, row / Columns, row % Columns);
    }
    for (int line = 0; line < grid->rowCount(); ++line)
        grid->setRowMinimumHeight(line, CellSize);
    for (int column = 0; column < Columns; ++column)
        grid->setColumnMinimumWidth(column, CellSize);
}

FaceWidget::~FaceWidget() = default;

void FaceWidget::onFaceClicked(QAbstractButton *button)
{
    FaceModel *faces = FaceController::getInstance()->model();
    const int row = faces->findRow(FaceModel::FaceNameRole, button->toolTip());
    if (row >= 0)
        emit signal_selectedFace(faces->data(faces->index(row, 0), FaceModel::FaceSignRole).toString());
}

void FaceWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    emit signal_destroyed();
}
