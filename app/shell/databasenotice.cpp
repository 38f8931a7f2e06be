#include "databasenotice.h"

#include "mymessagebox.h"
#include "sqlconnections.h"

QString DatabaseNotice::text(int code)
{
    switch (code) {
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
    MyMessageBox::showCritical(QStringLiteral("提示"), text(code))->setObjectName(QStringLiteral("databaseNotice"));
}
