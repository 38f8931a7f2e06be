/*
 * Builds a centred page from a logo and a grid of title and value labels, and fills the values
 * from a map. The constructor lays out only the logo; the first setOrgInfo call adds the grid, and
 * later calls reuse its labels. One table of titles and map keys sets the order of the rows and of
 * the label lists. The mouse handlers move the main window while the left button is held.
 */
#include "defaultpagewidget.h"

#include "windowcontroller.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// A row's caption, passed through tr, and the map key its value is read from.
struct Line {
    const char *title;
    const char *key;
};

const Line Lines[] = { { "组织名称：", "name" }, { "组织简称：", "shortname" }, { "组织号：", "orgid" },
    { "管理员：", "createname" }, { "固定电话：", "createtel" }, { "手机号：", "createphone" } };

} // namespace

DefaultPageWidget::DefaultPageWidget(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout;
    InitPicLabel();
    m_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_layout);
    setMinimumWidth(500);
}

DefaultPageWidget::~DefaultPageWidget() = default;

void DefaultPageWidget::InitPicLabel()
{
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("orgLogoLabel"));
    const QPixmap logo(QStringLiteral(":/widget/components/images/logo.png"));
    m_picture->setPixmap(logo);
    m_picture->setFixedSize(logo.size());
    m_layout->addStretch(0);
    m_layout->addWidget(m_picture, 0, Qt::AlignHCenter);
}

// Needs m_layout and must run once only, as another call would append a second set of rows;
// setOrgInfo keeps to this by its check on m_values.
void DefaultPageWidget::InitWidgetItem()
{
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(0, 0, 0, 0);
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    int row = 1;
    for (const Line &line : Lines) {
        const QString title = tr(line.title);
        auto *titleLabel = new QLabel(title, this);
        titleLabel->setFixedSize(metrics.horizontalAdvance(title), metrics.height());
        titleLabel->setObjectName(QStringLiteral("14-color6-label"));
        auto *value = new QLabel(this);
        value->setObjectName(QStringLiteral("14-color3-label"));
        value->setTextFormat(Qt::PlainText);
        value->setMouseTracking(true);
        grid->addWidget(titleLabel, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1, Qt::AlignTop);
        m_titles << titleLabel;
        m_values << value;
        ++row;
    }
    m_layout->addSpacing(40);
    m_layout->addLayout(grid);
    m_layout->setAlignment(grid, Qt::AlignCenter);
    m_layout->addStretch(0);
}

void DefaultPageWidget::setOrgInfo(QMap<QString, QVariant> map)
{
    // A key absent from the map gives an empty string, which blanks that row's value instead of
    // leaving the old one.
    QStringList texts;
    for (const Line &line : Lines)
        texts << map.value(QLatin1String(line.key)).toString();
    // Made at the first, filled again when the organisation's names change.
    if (m_values.isEmpty())
        InitWidgetItem();
    for (int i = 0; i < texts.size(); ++i)
        m_values.at(i)->setText(texts.at(i));
}

void DefaultPageWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPos = event->globalPos();
        m_dragging = true;
    }
    // Ignored so that the press also goes on to the parent widget.
    event->ignore();
}

void DefaultPageWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        if (QWidget *window = WindowController::getInstance()->getWidgetMainWindow())
            window->move(window->pos() + event->globalPos() - m_lastPos);
        // Updated at each move so that the next one adds only its own step: from (500, 300) to
        // (508, 295) the window shifts by (8, -5).
        m_lastPos = event->globalPos();
    }
    event->ignore();
}

void DefaultPageWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}
