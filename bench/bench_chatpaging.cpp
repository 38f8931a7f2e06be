// The history list of one conversation of 100,000 records (by default): opening it (the records
// counted, a window of pages around the newest read), beside the bare count of the same records,
// and turning its pages of ten, every role of every row read as a view does, beside a raw prepared
// select of the same ten rows through an index on a copy of the rows (keyed on the page's first
// time), in the same run, the two in turns of a hundred pages.
#include "benchsupport.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "msghistorylistmodel.h"
#include "utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

namespace {

const QString Own = QStringLiteral("10001");
const QString Org = QStringLiteral("1001");
const QString Peer = QStringLiteral("20002");

void seed(const QString &table, int rows)
{
    QSqlDatabase db = CDatabase::getInstance()->connection();
    const QDateTime start(QDate(2017, 1, 18), QTime(8, 0));
    db.transaction();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("insert into %1(loginekid,msgtype,msgid,send,read,ekid,name,content,datetime,"
                                 "msgstate,orgid,nodesplay,category)values(?,0,?,?,1,?,?,?,?,1,?,0,0)")
                      .arg(table));
    for (int i = 0; i < rows; ++i) {
        query.addBindValue(Own);
        query.addBindValue(QUuid::createUuid().toString());
        query.addBindValue(i % 2);
        query.addBindValue(Peer);
        query.addBindValue(QStringLiteral("王芳"));
        query.addBindValue(QStringLiteral("message %1 with some ordinary chat text in it").arg(i));
        query.addBindValue(start.addSecs(i).toString(Qt::ISODateWithMs));
        query.addBindValue(Org);
        query.exec();
    }
    db.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    BenchSupport::useTemporaryHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = BenchSupport::intArgument(argc, argv, 1, 100000);
    const int pages = BenchSupport::intArgument(argc, argv, 2, 2000);
    QTextStream out(stdout);
    DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(Own.toUInt()));
    DataManager::getInstance()->setOrgId(Org);
    QSqlDatabase db = CDatabase::getInstance()->connection();
    QSqlQuery(db).exec(QStringLiteral("insert into emp(loginekid, orgid, userid, ekid, name) values ('10001', '1001', "
                                      "'u1', '10001', 'Me')"));
    seed(QStringLiteral("msgrecord"), rows);
    QSqlQuery(db).exec(QStringLiteral("create table rawrecord as select * from msgrecord"));
    QSqlQuery(db).exec(QStringLiteral("create index rawrecord_page on rawrecord(loginekid, orgid, ekid, category, datetime)"));

    QElapsedTimer timer;
    timer.start();
    qint64 openNs = 0, countNs = 0;
    QSqlQuery count(db);
    count.prepare(QStringLiteral("select count(*) from msgrecord where loginekid = ? and orgid = ? and ekid = ? and "
                                 "category = 0 and msgstate != -1 and (nodesplay is null or nodesplay != 2)"));
    for (int round = 0; round < 3; ++round) {
        timer.restart();
        MsgHistoryListModel opened(Peer);
        const qint64 ns = timer.nsecsElapsed();
        openNs = round == 0 ? ns : qMin(openNs, ns);
        timer.restart();
        count.addBindValue(Own);
        count.addBindValue(Org);
        count.addBindValue(Peer);
        count.exec();
        count.next();
        const qint64 counted = timer.nsecsElapsed();
        countNs = round == 0 ? counted : qMin(countNs, counted);
    }
    MsgHistoryListModel model(Peer);
    QList<int> roles = model.roleNames().keys();
    for (const QString &skip : qEnvironmentVariable("BENCH_SKIP_ROLES").split(QLatin1Char(','), Qt::SkipEmptyParts))
        roles.removeAll(skip.toInt());
    QSqlQuery raw(db);
    raw.prepare(QStringLiteral("select * from rawrecord where loginekid = ? and orgid = ? and ekid = ? and category = 0 "
                               "and datetime >= ? and msgstate != -1 and (nodesplay is null or nodesplay != 2) "
                               "order by datetime limit 10"));
    // The model's pages and the raw selects of the same pages take turns in blocks, so that both
    // see the same load on a shared machine.
    const int block = 100;
    qint64 fields = 0, rawFields = 0, modelNs = 0, rawNs = 0;
    for (int from = 0; from < pages; from += block) {
        const int to = qMin(from + block, pages);
        timer.restart();
        for (int p = from; p < to; ++p) {
            model.prePage();
            for (int row = 0; row < model.rowCount(); ++row) {
                for (int role : roles)
                    fields += model.index(row, 0).data(role).isValid();
            }
        }
        modelNs += timer.nsecsElapsed();
        timer.restart();
        for (int p = from; p < to; ++p) {
            raw.addBindValue(Own);
            raw.addBindValue(Org);
            raw.addBindValue(Peer);
            raw.addBindValue(QDateTime(QDate(2017, 1, 18), QTime(8, 0)).addSecs(rows - 10 * (p + 2)).toString(Qt::ISODateWithMs));
            raw.exec();
            while (raw.next()) {
                for (int c = 0; c < 17; ++c)
                    rawFields += raw.value(c).isValid();
            }
        }
        rawNs += timer.nsecsElapsed();
    }
    out << "records " << rows << ", pages turned " << pages << " (fields read " << fields << " / " << rawFields << ")\n";
    out << "open history (count + window around the newest page), best of 3: "
        << QString::number(openNs / 1e6, 'f', 2) << " ms\n";
    out << "bare count of the same records (prepared, same index), best of 3: " << QString::number(countNs / 1e6, 'f', 2)
        << " ms\n";
    out << "history model, per page (turn + every role of 10 rows): " << modelNs / 1000 / pages << " us\n";
    out << "raw indexed select of the same 10 rows, per page: " << rawNs / 1000 / pages << " us\n";
    out << "ratio: " << QString::number(double(modelNs) / double(qMax<qint64>(rawNs, 1)), 'f', 2) << "\n";
    return 0;
}
