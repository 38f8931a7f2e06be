#include "databasenotice.h"

#include "cdatabase.h"
#include "mymessagebox.h"
#include "sqlconnections.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

// The box's own width, wider than a plain message's.
const int NoticeWidth = 460;
// What the box takes beside the text's line: its icon, margins and spacings.
const int BesideText = 90;

// At least as wide as the file's path and as tall as the whole text, inside the screen; it stays
// over the windows shown after it (the log-in window, the main window) until it is closed.
void keepInView(MyMessageBox *box, const QString &path)
{
    auto *label = box->findChild<QLabel *>(QStringLiteral("messageBoxText"));
    const int pathWidth = label ? QFontMetrics(label->font()).horizontalAdvance(path) : 0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = qMin(qMax(NoticeWidth, pathWidth + BesideText), area.width());
    box->hide();
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setMinimumSize(0, 0);
    box->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int height = qMin(qMax(box->heightForWidth(width), box->sizeHint().height()), area.height());
    box->setFixedSize(width, height);
    box->move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace

QString DatabaseNotice::text(int code, const QString &file)
{
    switch (code) {
    case SqlConnections::Corrupt:
    case SqlConnections::NotADatabase:
        return QStringLiteral("本地数据库文件已损坏，历史消息无法打开，收到的消息也无法保存到本地。损坏的文件保留在“%1”，"
                              "未作改动。")
            .arg(QDir::toNativeSeparators(file));
    case SqlConnections::Full:
        return QStringLiteral("磁盘空间已满，收到的消息无法保存到本地。请释放磁盘空间，未保存的消息会再次收取。");
    case SqlConnections::ReadOnly:
        return QStringLiteral("本地数据库只能读取、不能写入，收到的消息无法保存到本地。请检查数据文件夹的写入权限，"
                              "未保存的消息会再次收取。");
    default:
        return QStringLiteral("本地数据库无法写入，收到的消息无法保存到本地。请检查磁盘，未保存的消息会再次收取。");
    }
}

void DatabaseNotice::show(int code)
{
    const QString file = CDatabase::getInstance()->databaseFile();
    MyMessageBox *box = MyMessageBox::showCritical(QStringLiteral("提示"), text(code, file));
    box->setObjectName(QStringLiteral("databaseNotice"));
    keepInView(box, QDir::toNativeSeparators(file));
}
