#include "functioncontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekfunclist.h"
#include "homepagefunclistmodel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

FunctionController::FunctionController(QObject *parent)
    : QObject(parent)
{
    connect(EkSingleton<EKSDK_NAMESPACE::EkFuncList>::getInstance(), &EKSDK_NAMESPACE::EkFuncList::recvHomepageFuncList,
        this, &FunctionController::slot_onRecvHomepageFuncList);
    m_homePage = new HomePageFuncListModel(this);
    connect(m_homePage, &HomePageFuncListModel::modelReset, this,
        &FunctionController::signal_homepagefunctionlistchanged);
}

FunctionController::~FunctionController() = default;

void FunctionController::getHomepageFuncList()
{
    EkSingleton<EKSDK_NAMESPACE::EkFuncList>::getInstance()->getHomepageFuncList(
        QVariantMap { { QStringLiteral("type"), 0 }, { QStringLiteral("datetime"), 0.0 } });
}

QObject *FunctionController::homepageFuncListModel()
{
    return m_homePage;
}

void FunctionController::openFunction(int functype, QString caption)
{
    emit signal_openFunction(functype, caption);
}

void FunctionController::openWebkit(QString caption, QString url, int mode, int itype, QString editurl)
{
    emit signal_openWebKit(caption, url, mode, itype, editurl);
}

void FunctionController::slot_onRecvHomepageFuncList(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    if (answer.value(QStringLiteral("result")).toInt() == 0) {
        QVariant function = answer.value(QStringLiteral("function"));
        QVariantMap document = function.toMap();
        if (document.isEmpty())
            document = QJsonDocument::fromJson(function.toString().toUtf8()).object().toVariantMap();
        storeHomePage(document.value(QStringLiteral("data")).toList());
    }
    m_homePage->refresh();
}

void FunctionController::storeHomePage(const QVariantList &entries)
{
    DataManager *session = DataManager::getInstance();
    const QString orgId = session->orgId();
    const QString ekid = session->getMyself() ? QString::number(session->getMyself()->ekid) : QString();
    CDatabase *database = CDatabase::getInstance();
    database->transaction();
    QSqlQuery query(database->connection());
    query.prepare(QStringLiteral("update funclist set ishomepage = 0 where orgid = ? and loginekid = ?"));
    query.addBindValue(orgId);
    query.addBindValue(ekid);
    query.exec();
    query.prepare(QStringLiteral(
        "update funclist set ishomepage = 1, homepageorder = ? where orgid = ? and loginekid = ? and funcid = ?"));
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        query.addBindValue(map.value(QStringLiteral("orderid")).toInt());
        query.addBindValue(orgId);
        query.addBindValue(ekid);
        query.addBindValue(map.value(QStringLiteral("funid")).toInt());
        query.exec();
    }
    database->commit();
}
