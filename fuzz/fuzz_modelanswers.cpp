// The server answers the table models store: the first byte picks the model's update method (see
// tests/support/modelanswers.h), the rest is the answer's JSON, handed over the way its merge
// does. Whatever the numbers and shapes, nothing is undefined and nothing crashes.
#include "cdatabase.h"
#include "datamanager.h"
#include "ekglobal.h"
#include "fuzzsupport.h"
#include "modelanswers.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

void prepare()
{
    EKSDK_NAMESPACE::EkGlobal::getInstance()->initGlobalContext(QStringLiteral("fuzz"));
    DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
    DataManager::getInstance()->setOrgId(QStringLiteral("1001"));
    CDatabase::getInstance();
}

// Each input starts from an empty table, so the database does not grow over a run.
void clear(const char *table)
{
    QSqlQuery(CDatabase::getInstance()->connection()).exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Widgets);
    static const bool prepared = (prepare(), true);
    Q_UNUSED(prepared);
    if (size < 1)
        return 0;
    const ModelAnswers::Answer &answer = ModelAnswers::answers().at(data[0] % ModelAnswers::answers().size());
    const QJsonDocument document = QJsonDocument::fromJson(EkFuzz::bytes(data + 1, size - 1));
    if (!document.isNull())
        ModelAnswers::store(answer, document);
    EkFuzz::processEvents();
    clear(answer.table);
    return 0;
}
