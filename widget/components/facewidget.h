#pragma once

#include <QString>
#include <QWidget>

class FaceController;
class PushButton;
class QGridLayout;
class QModelIndex;

// The emoticon picker of the widget chat tool bar: one picture button per emoticon, ten to a line,
// its name as tool tip. A press on an emoticon reports its sign; losing the focus asks the owner to
// close it, and so does Escape, which gives up the choice.
class FaceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FaceWidget(QWidget *parent = nullptr);
    ~FaceWidget() override;

    PushButton *createButton(const QModelIndex &index, const char *slot);

signals:
    void signal_selectedFace(QString strSign);
    void signal_destroyed();
    void signal_cancelled();

public slots:
    void slot_onFaceBtnClicked();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QGridLayout *m_grid = nullptr;
    QList<PushButton *> m_cells;
    FaceController *m_faces = nullptr;
};
