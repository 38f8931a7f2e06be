/*
 * Builds the application page: a title bar above a grid of tiles, one for each row of the
 * controller's home page model and blank ones after them. When the controller reports a changed
 * list, the tiles are deleted and made anew, so none keeps data from the old list. A press on a
 * tile comes back as a signal, and the page passes it to the controller or, for mode 0, to the
 * system browser.
 */
#include "appmanagewidget.h"

#include "appmanageitemwidget.h"
#include "desktopopener.h"
#include "eklog.h"
#include "functioncontroller.h"
#include "homepagefunclistmodel.h"
#include "toptoolbar.h"

#include <QAbstractItemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const int TilesPerRow = 6;
// Three full rows of six. It has to stay a multiple of TilesPerRow, because tileCount returns it
// without rounding.
const int LeastTiles = 18;
} // namespace

AppManageWidget::AppManageWidget(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background: #FFFFFF;"));
    FunctionController *functions = FunctionController::getInstance();
    // unpaired: a list refresh: the home page's functions read again.
    connect(functions, &FunctionController::signal_homepagefunctionlistchanged, this,
        &AppManageWidget::slot_recvHomePageFunctionList);
    functions->getHomepageFuncList();
    // The layout has to come first: InitAppManageData puts its tiles into m_grid, and
    // InitConnectSignals connects m_titleBar, both created here.
    InitMainLayout();
    InitAppManageData();
    InitConnectSignals();
}

AppManageWidget::~AppManageWidget() = default;

void AppManageWidget::InitMainLayout()
{
    m_titleBar = new TopToolBar(tr("应用"), QStringLiteral("app"), false, nullptr);
    m_titleContainer = new QWidget(this);
    m_titleContainer->setFixedHeight(50);
    auto *titleLayout = new QHBoxLayout(m_titleContainer);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    // The bar was made without a parent; adding it to this layout makes m_titleContainer its
    // parent and owner.
    titleLayout->addWidget(m_titleBar);

    m_gridContainer = new QWidget(this);
    m_gridContainer->setObjectName(QStringLiteral("appGrid"));
    m_grid = new QGridLayout(m_gridContainer);
    m_grid->setSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_splitter->setHandleWidth(0);
    m_splitter->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_titleContainer);
    m_splitter->addWidget(m_gridContainer);
    m_splitter->setChildrenCollapsible(false);
    // With handles of no width and disabled, the user cannot drag the boundary between title and
    // grid.
    for (int i = 0; i < m_splitter->count(); ++i)
        m_splitter->handle(i)->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Rounds the number of applications up to whole rows, with LeastTiles as the minimum. 0 to 18 give
// 18; 19 gives 19 - 0 + 5 = 24, 24 gives 24 - 5 + 5 = 24, and 25 gives 30.
int AppManageWidget::tileCount(int applications)
{
    if (applications <= LeastTiles)
        return LeastTiles;
    return applications - ((applications - 1) % TilesPerRow) + TilesPerRow - 1;
}

void AppManageWidget::InitAppManageData()
{
    // Old tiles are removed from both m_tiles and the grid before the new ones are made, so a
    // repeated call does not stack tiles in the same cells.
    while (!m_tiles.isEmpty()) {
        AppManageItemWidget *tile = m_tiles.takeLast();
        m_grid->removeWidget(tile);
        delete tile;
    }
    // If the cast gives null, the row count is 0 and the page shows 18 blank tiles.
    m_model = qobject_cast<QAbstractItemModel *>(FunctionController::getInstance()->homepageFuncListModel());
    const int rows = m_model ? m_model->rowCount() : 0;
    const int total = tileCount(rows);
    for (int i = 0; i < total; ++i) {
        auto *tile = new AppManageItemWidget(m_gridContainer);
        tile->setObjectName(QStringLiteral("appTile%1").arg(i));
        connect(tile, &AppManageItemWidget::signal_openFunction, this, &AppManageWidget::slot_onOpenFunction);
        connect(tile, &AppManageItemWidget::signal_openWebKit, this, &AppManageWidget::slot_onOpenWebkit);
        m_tiles << tile;
        // Fills row by row from the left: tile 13 goes to row 2, column 1, both counted from 0.
        m_grid->addWidget(tile, i / TilesPerRow, i % TilesPerRow);
        // Tiles past the last model row get no data and remain fillers.
        if (i < rows)
            tile->InitAppData(m_model->index(i, 0));
    }
}

void AppManageWidget::InitConnectSignals()
{
    // The title bar's requests are passed on signal to signal; the page does not act on them
    // itself.
    connect(m_titleBar, &TopToolBar::signal_skinset, this, &AppManageWidget::signal_skinset);
    connect(m_titleBar, &TopToolBar::signal_min, this, &AppManageWidget::signal_min);
    connect(m_titleBar, &TopToolBar::signal_maxrestore, this, &AppManageWidget::signal_maxrestore);
    connect(m_titleBar, &TopToolBar::signal_close, this, &AppManageWidget::signal_close);
}

void AppManageWidget::slot_recvHomePageFunctionList()
{
    InitAppManageData();
}

void AppManageWidget::slot_onOpenFunction(int functype, QString caption)
{
    FunctionController::getInstance()->openFunction(functype, caption);
}

// The system browser gets only web addresses: the list comes from the server.
void AppManageWidget::slot_onOpenWebkit(QString caption, QString url, int mode, int itype, QString editurl)
{
    // Any mode but 0 leaves the opening to the controller, which gets all the values unchanged.
    if (mode != 0) {
        FunctionController::getInstance()->openWebkit(caption, url, mode, itype, editurl);
        return;
    }
    // fromUserInput completes a bare host name with a scheme, so an address listed without one can
    // still be opened. A refusal is only logged, without the address.
    if (!DesktopOpener::openWeb(QUrl::fromUserInput(url)))
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("application address not opened: only http or https ones are"));
}

void AppManageWidget::mousePressEvent(QMouseEvent *event)
{
    // Ignored presses and releases travel on to the parent widget, including those the tiles let
    // through.
    event->ignore();
}

void AppManageWidget::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}

void AppManageWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Accepting stops the move here, so unlike a press it does not reach the parent widget.
    event->accept();
}
