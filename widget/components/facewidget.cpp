/*
 * Lays out the emoticons of the face model as a grid of buttons and turns a press into the
 * emoticon's sign. The constructor builds each cell through createButton(), and
 * slot_onFaceBtnClicked() finds the way back from the pressed cell to its model row. The widget
 * does not close itself: it emits signals on lost focus and on Escape and leaves the rest to its
 * owner.
 */
#include "facewidget.h"

#include "facecontroller.h"
#include "pushbutton.h"

#include <QGridLayout>
#include <QKeyEvent>

namespace {

// Only the emoticons with a picture get a cell; the catalogue's blank rows come after them.
const int FaceCount = 78;
const int Columns = 10;
const int CellSize = 31;

} // namespace

FaceWidget::FaceWidget(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("faceWidget"));
    setAttribute(Qt::WA_StyledBackground);
    m_faces = FaceController::getInstance();
    // 78 cells in lines of ten need eight rows, and 10 by 8 cells of 31 px make 310 by 248. More
    // than 80 emoticons would need a greater height.
    setFixedSize(311, 249);
    setFocusPolicy(Qt::StrongFocus);
    m_grid = new QGridLayout(this);
    FaceModel *model = m_faces->model();
    for (int i = 0; i < FaceCount; ++i) {
        PushButton *cell = createButton(model->index(i, 0), SLOT(slot_onFaceBtnClicked()));
        // Cell 23 lands in row 2, column 3.
        const int row = i / Columns;
        const int column = i % Columns;
        m_grid->setColumnMinimumWidth(column, CellSize);
        m_grid->setRowMinimumHeight(row, CellSize);
        m_grid->addWidget(cell, row, column);
        m_cells.append(cell);
    }
    setLayout(m_grid);
}

FaceWidget::~FaceWidget() = default;

PushButton *FaceWidget::createButton(const QModelIndex &index, const char *slot)
{
    const QString number = index.data(FaceModel::FaceIdRole).toString();
    const QString picture = QStringLiteral(":/qml/ekvo/components/images/face/face_%1.png").arg(number);
    auto *cell = new PushButton(picture, index.data(FaceModel::FaceNameRole).toString(), this);
    cell->setObjectName(QStringLiteral("faceButton"));
    cell->setFixedSize(30, 30);
    // A press must not take the focus from the picker, or it would close at once.
    cell->setFocusPolicy(Qt::NoFocus);
    connect(cell, SIGNAL(clicked()), this, slot);
    return cell;
}

void FaceWidget::slot_onFaceBtnClicked()
{
    auto *cell = qobject_cast<PushButton *>(sender());
    if (!cell)
        return;
    FaceModel *model = m_faces->model();
    // A cell keeps no index, so its tool tip, which holds the face name, is the key back to the
    // model. Changing the tip text would break this lookup.
    const QModelIndexList found
        = model->match(model->index(0, 0), FaceModel::FaceNameRole, cell->toolTip(), 1, Qt::MatchStartsWith | Qt::MatchWrap);
    if (!found.isEmpty())
        emit signal_selectedFace(found.first().data(FaceModel::FaceSignRole).toString());
}

void FaceWidget::focusOutEvent(QFocusEvent *)
{
    emit signal_destroyed();
}

void FaceWidget::keyPressEvent(QKeyEvent *event)
{
    // Other keys go to the base class, so they can still reach the parent.
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    emit signal_cancelled();
}
