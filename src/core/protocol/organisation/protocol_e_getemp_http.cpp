/*
 * Downloads a page of employees over HTTP and hands entries on while the answer still arrives. A
 * query goes through m_retries to send, which pairs the reply with a DirectoryPageStream in
 * m_streams; readyRead feeds the stream and emits its parts, and replyFinished feeds the rest and
 * emits the closing page. One query can therefore bring several recvEmpHttp signals.
 */
#include "protocol_e_getemp_http.h"

#include "directorypagestream.h"
#include "directoryrecords.h"
#include "directoryretries.h"
#include "ekreplylimit.h"
#include "ektimings.h"
#include "flatjson.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

EKSDK_BEGIN_NAMESPACE

namespace {
// Silence after parts of an answer were handed on, after which the answer is given up.
const int kStalledAnswerMs = 30000;

// The employees of a page as flat records.
class EmployeeRecords : public EnterpriseHttp::EntryList
{
public:
    void add(const QJsonObject &element, double lastDate, QString *parentNo) override
    {
        addEntry(element, lastDate, parentNo);
    }
    void add(const FlatJsonObject &element, double lastDate, QString *parentNo) override
    {
        addEntry(element, lastDate, parentNo);
    }
    int size() const override { return m_records.size(); }
    // The exchange leaves m_records empty, so the same list can gather the next part and size()
    // counts from 0 again.
    QVariant take() override { return QVariant::fromValue(std::exchange(m_records, {})); }

private:
    // The parent number handed back is the DeptNo of the record just appended, the last one (index
    // 4 of 5), so the append has to come first.
    template <typename Json> void addEntry(const Json &element, double lastDate, QString *parentNo)
    {
        DirectoryRecords::appendEmployee(element, true, m_records);
        m_records.setDate(lastDate);
        *parentNo = m_records.text(m_records.size() - 1, EkEmployeeRecords::DeptNo);
    }

    EkEmployeeRecords m_records;
};
} // namespace

Protocol_E_getEmp_Http::Protocol_E_getEmp_Http(QObject *parent)
    : QObject(parent)
    , m_retries(new DirectoryRetries(
          this, [this](const EnterpriseHttp::Parameters &parameters) { return send(parameters); },
          QStringLiteral("Protocol_E_getEmp_Http: the employees")))
    , m_manager(new QNetworkAccessManager)
{
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &Protocol_E_getEmp_Http::replyFinished);
}

Protocol_E_getEmp_Http::~Protocol_E_getEmp_Http() = default;

bool Protocol_E_getEmp_Http::getEmpHttp(QString query)
{
    EnterpriseHttp::Parameters parameters;
    if (!EnterpriseHttp::splitQuery(query, &parameters, QStringLiteral("Protocol_Enterprise::getEmpHttp")))
        return false;
    getEmpHttp(parameters);
    return true;
}

void Protocol_E_getEmp_Http::getEmpHttp(const EnterpriseHttp::Parameters &parameters)
{
    m_retries->ask(parameters);
}

QNetworkReply *Protocol_E_getEmp_Http::send(const EnterpriseHttp::Parameters &parameters)
{
    QNetworkReply *reply = m_manager->get(QNetworkRequest(EnterpriseHttp::url(QStringLiteral("getorguser"), parameters)));
    // The entries are read and handed on as they come, while the service still sends the rest.
    // Once parts are handed on, an answer that stalls is given up: its end says the parts came
    // from no whole answer.
    auto stream = std::make_shared<DirectoryPageStream>(QStringLiteral("user"), QStringLiteral("emplist"), entries());
    // Lets replyFinished find the stream; the readyRead handler holds a reference of its own.
    m_streams.insert(reply, stream);
    EkReplyLimit::watch(reply, EkReplyLimit::EmployeeListBytes, QStringLiteral("Protocol_E_getEmp_Http: the employees"));
    // A child of the reply, so it goes with it. It is not started here: silence before the first
    // part is not ended by this timer.
    auto *stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(EkTimings::ms(kStalledAnswerMs));
    connect(stall, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, stream, stall] {
        for (const QVariantMap &part : stream->feed(reply->readAll()))
            emit recvEmpHttp(QVariant(part));
        // Checked after the parts are emitted: first a single entry that grows without end, then
        // the whole answer. An abort makes the reply finish, which leads to replyFinished, so
        // nothing uses the reply after it.
        if (stream->unfinishedTooLong()) {
            EkReplyLimit::abortAsTooLarge(reply,
                QStringLiteral("Protocol_E_getEmp_Http: an employee passed %1 bytes").arg(EkReplyLimit::DirectoryEntryBytes));
        } else if (stream->bytesRead() > EkReplyLimit::EmployeeListBytes) {
            EkReplyLimit::abortAsTooLarge(reply,
                QStringLiteral("Protocol_E_getEmp_Http: the employees passed %1 bytes").arg(EkReplyLimit::EmployeeListBytes));
        } else if (stream->handedOnParts()) {
            // Starting a running timer restarts it, so only silence counts. At 30 s, data at 0, 20
            // and 45 s keeps the answer alive, and the abort comes at 75 s.
            stall->start();
        }
    });
    return reply;
}

EnterpriseHttp::EntryListMaker Protocol_E_getEmp_Http::entries()
{
    // Returns a maker and not a list, so that each stream or page fills its own records and
    // parallel replies do not mix.
    return [] { return std::make_unique<EmployeeRecords>(); };
}

bool Protocol_E_getEmp_Http::pageOf(const QByteArray &body, QVariantMap *page)
{
    return EnterpriseHttp::directoryPage(body, QStringLiteral("user"), QStringLiteral("emplist"), entries(), page);
}

void Protocol_E_getEmp_Http::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Taken out before any return, so no entry stays behind under a deleted reply; another attempt
    // gets a new stream in send.
    const std::shared_ptr<DirectoryPageStream> stream = m_streams.take(reply);
    bool unreached = false;
    // Bytes already read go into the same flag as an overrun: their entries may have been emitted,
    // and a fresh attempt would deliver them twice.
    if (m_retries->askedAgain(reply, EkReplyLimit::exceeded(reply) || (stream && stream->bytesRead() > 0), &unreached))
        return;
    QVariantMap page;
    if (unreached) {
        emit recvEmpHttp(QVariant(EnterpriseHttp::unreachedPage()));
    } else if (EkReplyLimit::exceeded(reply)) {
        // The page is told whether parts went out before the limit was passed.
        emit recvEmpHttp(QVariant(EnterpriseHttp::tooLargePage(stream && stream->handedOnParts())));
    } else if (stream) {
        // Feeds what came after the last readyRead; this must precede finish, which closes the
        // page. An answer aborted for stalling also ends here.
        for (const QVariantMap &part : stream->feed(reply->readAll()))
            emit recvEmpHttp(QVariant(part));
        if (stream->finish(&page))
            emit recvEmpHttp(QVariant(page));
    } else if (pageOf(reply->readAll(), &page)) {
        emit recvEmpHttp(QVariant(page));
    }
}

EKSDK_END_NAMESPACE
