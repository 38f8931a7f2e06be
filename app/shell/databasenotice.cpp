#include "databasenotice.h"

#include "cdatabase.h"
#include "mymessagebox.h"
#include "sqlconnections.h"

#include <QDir>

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
    MyMessageBox::showCritical(QStringLiteral("提示"), text(code, CDatabase::getInstance()->databaseFile()))->setObjectName(QStringLiteral("databaseNotice"));
}
