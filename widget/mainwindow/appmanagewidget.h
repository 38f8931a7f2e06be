#pragma once

#include <QList>
#include <QWidget>

class AppManageItemWidget;
class QAbstractItemModel;
class QGridLayout;
class QSplitter;
class TopToolBar;

// The application page of the middle column: the home-page applications as a grid of tiles,
// six to a row, at least three rows; a press opens an application.
class AppManageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AppManageWidget(QWidget *parent = nullptr);
    ~AppManageWidget() override;

    void InitMainLayout();
    void InitAppManageData();
    void InitConnectSignals();

    QList<AppManageItemWidget *> tiles() const { return m_tiles; }
    // Tiles laid out for that many applications.
    static int tileCount(int applications);

signals:
    void signal_min();
    void signal_maxrestore();
    void signal_close();
    void signal_skinset();

public slots:
    void slot_recvHomePageFunctionList();
    void slot_onOpenFunction(int functype, QString caption);
    void slot_onOpenWebkit(QString caption, QString url, int mode, int itype, QString editurl);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    TopToolBar *m_titleBar = nullptr;
    QWidget *m_titleContainer = nullptr;
    QWidget *m_gridContainer = nullptr;
    QGridLayout *m_grid = nullptr;
    QSplitter *m_splitter = nullptr;
    QList<AppManageItemWidget *> m_tiles;
    QAbstractItemModel *m_model = nullptr;
};
