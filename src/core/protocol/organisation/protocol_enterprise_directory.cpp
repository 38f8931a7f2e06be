// Protocol_Enterprise: organisation accounts, the directory, presence, pictures and the pushes
// of directory changes.
#include "protocol_enterprise.h"

#include "directoryrecords.h"
#include "ekwirereader.h"
#include "enterprisepacket.h"
#include "protocol_e_changepassword.h"
#include "protocol_e_editdept.h"
#include "protocol_e_editemp.h"
#include "protocol_e_editemppic.h"
#include "protocol_e_getdept.h"
#include "protocol_e_getdept_http.h"
#include "protocol_e_getdeptemp.h"
#include "protocol_e_getdeptempcount.h"
#include "protocol_e_getemp.h"
#include "protocol_e_getemp_http.h"
#include "protocol_e_getempinfo.h"
#include "protocol_e_getemppic.h"
#include "protocol_e_getemppiclist.h"
#include "protocol_e_getempstate.h"
#include "protocol_e_getenterprise.h"
#include "protocol_e_getentype.h"
#include "protocol_e_login.h"
#include "protocol_e_register.h"
#include "protocol_e_searchenterpriseinfo.h"
#include "protocol_e_statonline.h"

#include <QJsonObject>
#include <QVariantList>

EKSDK_BEGIN_NAMESPACE

namespace {
// Where the body of a push starts: the command is byte 0, the account number bytes 1 to 4 and the
// sub-command byte 5, which makes 6.
const int kPushBodyOffset = 6;

// Reads one length byte and then a text of that length, and stores it under the key. It returns
// false without touching the map when the length byte can't be read. A length of 0 is no failure:
// the key is still inserted, so listeners can count on it being there.
bool pushText(EkWireReader &reader, const QByteArray &packet, QVariantMap &map, const QString &key)
{
    uchar length = 0;
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    map.insert(key, EnterprisePacket::text(reader, length));
    return true;
}
} // namespace

// Registers a parser of this class where route() would register a separate handler. The lambda
// keeps the raw object pointer and the member pointer; since the table is itself a member, the
// entry does not outlive the object it calls.
void Protocol_Enterprise::routeOwn(quint8 subCommand, void (Protocol_Enterprise::*parser)(const QByteArray &))
{
    m_routes.insert(subCommand, Route { this, [this, parser](const QByteArray &packet) { (this->*parser)(packet); } });
}

// Has to run before any request method below, since those use the handler pointers without a
// check. For each handler the signals are connected first and the route is added after. The
// sub-command numbers are plain literals here, and each number must belong to one handler only.
void Protocol_Enterprise::_createDirectoryHandlers()
{
    m_changePassword.reset(new Protocol_E_changePassword);
    connect(m_changePassword.get(), &Protocol_E_changePassword::changePasswordResult, this,
        &Protocol_Enterprise::changePasswordResult);
    route(9, m_changePassword.get());

    m_editDept.reset(new Protocol_E_editDept);
    connect(m_editDept.get(), &Protocol_E_editDept::editDeptResult, this, &Protocol_Enterprise::editDeptResult);
    route(4, m_editDept.get());

    m_editEmp.reset(new Protocol_E_editEmp);
    connect(m_editEmp.get(), &Protocol_E_editEmp::editEmpResult, this, &Protocol_Enterprise::editEmpResult);
    route(5, m_editEmp.get());

    m_getDept.reset(new Protocol_E_getDept);
    connect(m_getDept.get(), &Protocol_E_getDept::recvDeptAll, this, &Protocol_Enterprise::recvDeptAll);
    route(6, m_getDept.get());

    m_getEmp.reset(new Protocol_E_getEmp);
    connect(m_getEmp.get(), &Protocol_E_getEmp::recvEmpAll, this, &Protocol_Enterprise::recvEmpAll);
    route(7, m_getEmp.get());

    m_getEnterprise.reset(new Protocol_E_getEnterprise);
    connect(m_getEnterprise.get(), &Protocol_E_getEnterprise::recvEnList, this, &Protocol_Enterprise::recvEnList);
    route(8, m_getEnterprise.get());

    m_login.reset(new Protocol_E_login);
    connect(m_login.get(), &Protocol_E_login::loginResult, this, &Protocol_Enterprise::loginResult);
    // Login uses two sub-commands, and both replies end in the one signal loginResult.
    route(2, m_login.get());
    route(3, m_login.get());

    m_register.reset(new Protocol_E_register);
    connect(m_register.get(), &Protocol_E_register::regResult, this, &Protocol_Enterprise::regResult);
    route(1, m_register.get());

    // One request, getDeptEmp(), can be answered under two sub-commands and through two signals,
    // recvDept for departments and recvEmp for employees.
    m_getDeptEmp.reset(new Protocol_E_getDeptEmp);
    connect(m_getDeptEmp.get(), &Protocol_E_getDeptEmp::recvDept, this, &Protocol_Enterprise::recvDept);
    connect(m_getDeptEmp.get(), &Protocol_E_getDeptEmp::recvEmp, this, &Protocol_Enterprise::recvEmp);
    route(14, m_getDeptEmp.get());
    route(15, m_getDeptEmp.get());

    m_getEnType.reset(new Protocol_E_getEnType);
    connect(m_getEnType.get(), &Protocol_E_getEnType::recvEnType, this, &Protocol_Enterprise::recvEnType);
    route(19, m_getEnType.get());

    m_editEmpPic.reset(new Protocol_E_editEmpPic);
    connect(m_editEmpPic.get(), &Protocol_E_editEmpPic::editEmpPicResult, this, &Protocol_Enterprise::editEmpPicResult);
    route(22, m_editEmpPic.get());

    m_getEmpPic.reset(new Protocol_E_getEmpPic);
    connect(m_getEmpPic.get(), &Protocol_E_getEmpPic::recvEmpPic, this, &Protocol_Enterprise::recvEmpPic);
    route(23, m_getEmpPic.get());

    m_getEmpPicList.reset(new Protocol_E_getEmpPicList);
    connect(
        m_getEmpPicList.get(), &Protocol_E_getEmpPicList::recvEmpPicList, this, &Protocol_Enterprise::recvEmpPicList);
    route(24, m_getEmpPicList.get());

    m_statOnline.reset(new Protocol_E_StatOnline);
    connect(m_statOnline.get(), &Protocol_E_StatOnline::statOnlineResult, this, &Protocol_Enterprise::statOnlineResult);
    route(28, m_statOnline.get());

    m_getEmpState.reset(new Protocol_E_getEmpState);
    connect(m_getEmpState.get(), &Protocol_E_getEmpState::recvEmpState, this, &Protocol_Enterprise::recvEmpState);
    // The state handler has a second output, the platform signal, fed by the same route 26.
    connect(
        m_getEmpState.get(), &Protocol_E_getEmpState::sigOnlinePlatform, this, &Protocol_Enterprise::sigOnlinePlatform);
    route(26, m_getEmpState.get());

    m_getDeptEmpCount.reset(new Protocol_E_getDeptEmpCount);
    connect(m_getDeptEmpCount.get(), &Protocol_E_getDeptEmpCount::recvDeptEmpCount, this,
        &Protocol_Enterprise::recvDeptEmpCount);
    route(40, m_getDeptEmpCount.get());

    m_getEmpInfo.reset(new Protocol_E_getEmpInfo);
    connect(m_getEmpInfo.get(), &Protocol_E_getEmpInfo::recvEmpInfo, this, &Protocol_Enterprise::recvEmpInfo);
    route(41, m_getEmpInfo.get());

    // The two HTTP handlers have no route, as their answers don't come in as packets with a
    // sub-command. They leave as recvDept and recvEmp, the signals that m_getDeptEmp also uses, so
    // a listener gets both sources through one connection and can't tell them apart by the signal.
    m_getDeptHttp.reset(new Protocol_E_getDept_Http);
    connect(m_getDeptHttp.get(), &Protocol_E_getDept_Http::recvDeptHttp, this, &Protocol_Enterprise::recvDept);

    m_getEmpHttp.reset(new Protocol_E_getEmp_Http);
    connect(m_getEmpHttp.get(), &Protocol_E_getEmp_Http::recvEmpHttp, this, &Protocol_Enterprise::recvEmp);

    // A search answer leaves as recvEnterpriseInfo, then as recvEmp.
    m_searchEnterpriseInfo.reset(new Protocol_E_searchEnterpriseInfo);
    // Qt calls the connections of a signal in the order they were made, so swapping these two
    // statements would swap the order in which listeners see the answer.
    connect(m_searchEnterpriseInfo.get(), &Protocol_E_searchEnterpriseInfo::recvEnterpriseInfo, this,
        &Protocol_Enterprise::recvEnterpriseInfo);
    connect(m_searchEnterpriseInfo.get(), &Protocol_E_searchEnterpriseInfo::recvEnterpriseInfo, this,
        &Protocol_Enterprise::recvEmp);
    route(27, m_searchEnterpriseInfo.get());

    // Pushes of single changes, which are short enough to be parsed by this class itself and need
    // no handler object.
    routeOwn(16, &Protocol_Enterprise::parseEmpSingle);
    routeOwn(21, &Protocol_Enterprise::parseDeptSingle);
    routeOwn(25, &Protocol_Enterprise::parseOnOffNotice);
}

void Protocol_Enterprise::getEnterprise(QVariant map)
{
    m_getEnterprise->getEnterprise(map);
}

void Protocol_Enterprise::regEnterprise(QVariant map)
{
    m_register->registerEnterprise(map);
}

void Protocol_Enterprise::loginEnterprise(QVariant map)
{
    m_login->login(map);
}

void Protocol_Enterprise::changePassword(QVariant map)
{
    m_changePassword->changePassword(map);
}

void Protocol_Enterprise::getEnType()
{
    m_getEnType->getEnType();
}

void Protocol_Enterprise::getDeptEmp(QVariant map)
{
    m_getDeptEmp->getDeptEmp(map);
}

// Answered by recvDeptAll, unlike getDeptEmp() and getDeptHttp(), whose departments arrive through
// recvDept.
void Protocol_Enterprise::getDept(QVariant map)
{
    m_getDept->getDeptAll(map);
}

// Answered by recvEmpAll, while getDeptEmp() and getEmpHttp() deliver employees through recvEmp.
void Protocol_Enterprise::getEmp(QVariant map)
{
    m_getEmp->getEmpAll(map);
}

void Protocol_Enterprise::editDept(QVariant map)
{
    m_editDept->editDept(map);
}

void Protocol_Enterprise::editEmp(QVariant map)
{
    m_editEmp->editEmp(map);
}

void Protocol_Enterprise::getEmpState(QVariant map)
{
    m_getEmpState->getEmpState(map);
}

// Goes to m_statOnline and is answered by statOnlineResult; getEmpState() uses another handler and
// answers with recvEmpState. The argument is a list here, not a map.
void Protocol_Enterprise::getUserStatus(QVariant list)
{
    m_statOnline->getUserStatus(list);
}

void Protocol_Enterprise::editEmpPic(QVariant map)
{
    m_editEmpPic->editEmpPic(map);
}

void Protocol_Enterprise::getEmpPic(QVariant map)
{
    m_getEmpPic->getEmpPic(map);
}

void Protocol_Enterprise::getEmpPicList(QVariant map)
{
    m_getEmpPicList->getEmpPicList(map);
}

void Protocol_Enterprise::getDeptEmpCount(QVariant map)
{
    m_getDeptEmpCount->getDeptEmpCount(map);
}

void Protocol_Enterprise::getEmpInfo(QVariant map)
{
    m_getEmpInfo->getEmpInfo(map);
}

// The answer is emitted twice, as recvEnterpriseInfo and as recvEmp, so a listener connected to
// both handles the same data two times.
void Protocol_Enterprise::searchEnterpriseInfo(QVariant map)
{
    m_searchEnterpriseInfo->searchEnterpriseInfo(map);
}

// Overloaded with the version below that takes separate parameters. Code that needs the address of
// this method, such as a connect(), has to select one overload explicitly.
void Protocol_Enterprise::getDeptHttp(QString query)
{
    m_getDeptHttp->getDeptHttp(query);
}

void Protocol_Enterprise::getDeptHttp(const EnterpriseHttp::Parameters &parameters)
{
    m_getDeptHttp->getDeptHttp(parameters);
}

void Protocol_Enterprise::getEmpHttp(QString query)
{
    m_getEmpHttp->getEmpHttp(query);
}

// Same result path as the text version: both end in recvEmp.
void Protocol_Enterprise::getEmpHttp(const EnterpriseHttp::Parameters &parameters)
{
    m_getEmpHttp->getEmpHttp(parameters);
}

// [87][ekid][16][edittype][orgid][userid t8][deptno t8][name t8][phone t8][tel t8][post t8]
// [usertype][json t32]. The account number is read unsigned.
void Protocol_Enterprise::parseEmpSingle(const QByteArray &packet)
{
    // Starts at offset 1 because byte 0 holds the command.
    EkWireReader reader(packet, 1);
    // Read as signed, an account number above 2147483647 would turn negative: 3000000000 would
    // become the text -1294967296.
    const QString ekid = QString::number(reader.u32Padded());
    // Steps over the sub-command byte at offset 5. The qMin() keeps the target inside a short
    // packet: with 4 bytes the reader goes to offset 4, its end, and not to 6.
    reader.seek(qMin(kPushBodyOffset, packet.size()));
    uchar editType = 0;
    if (!EnterprisePacket::byte(reader, packet, editType))
        return;
    const QString orgId = QString::number(reader.i32Padded());
    QVariantMap record;
    record.insert(QStringLiteral("ekid"), ekid);
    record.insert(QStringLiteral("edittype"), int(editType));
    // The list order is the order on the wire. Each text starts where the one before ended, so
    // moving or inserting a key here shifts all the later ones.
    const QStringList texts = { QStringLiteral("userid"), QStringLiteral("deptno"), QStringLiteral("name"),
        QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("post") };
    for (const QString &key : texts) {
        // One unreadable length byte drops the whole push; listeners never get a half-filled
        // employee.
        if (!pushText(reader, packet, record, key))
            return;
    }
    uchar userType = 0;
    if (!EnterprisePacket::byte(reader, packet, userType))
        return;
    record.insert(QStringLiteral("usertype"), int(userType));
    // A length with its top bit set takes the rest of the packet.
    const qint32 length = reader.i32Padded();
    // As a signed 32-bit value, 0xFFFFFFFF reads as -1 and takes the rest() branch, while 20 asks
    // bytesCut() for 20 bytes.
    const QByteArray json = length < 0 ? reader.rest() : reader.bytesCut(length);
    // Runs after the fixed fields are in the record, so the JSON is added to a record that already
    // holds them. An empty object does not stop the push here, unlike in parseDeptSingle().
    DirectoryRecords::putEmployeeJson(EnterprisePacket::jsonObject(json), record);

    QVariantMap map;
    map.insert(QStringLiteral("ekid"), ekid);
    map.insert(QStringLiteral("edittype"), int(editType));
    map.insert(QStringLiteral("orgid"), orgId);
    map.insert(QStringLiteral("userid"), record.value(QStringLiteral("userid")));
    // The record is copied into the list, so it has to be complete by now. The list holds this
    // single employee, and the account, edit type and user id are repeated outside it for
    // listeners that don't open the list.
    map.insert(QStringLiteral("emplist"), QVariantList { record });
    emit recvEmpSingle(QVariant(map));
}

// [87][ekid][21][orgid][json t16 {"edittype", "deptno", "parentno", "name", "order"}]. The
// account number is read unsigned.
void Protocol_Enterprise::parseDeptSingle(const QByteArray &packet)
{
    EkWireReader reader(packet, 1);
    const QString ekid = QString::number(reader.u32Padded());
    reader.seek(qMin(kPushBodyOffset, packet.size()));
    const QString orgId = QString::number(reader.i32Padded());
    // The 16-bit length is read first and says how many bytes to cut. Being unsigned, it needs no
    // branch for negative values as in parseEmpSingle().
    const QJsonObject json = EnterprisePacket::jsonObject(reader.bytesCut(reader.u16Padded()));
    // Apart from the two numbers, everything comes from the JSON, so without it there is nothing
    // to report and no signal is sent.
    if (json.isEmpty())
        return;
    using R = DirectoryRecords;
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), ekid);
    map.insert(QStringLiteral("orgid"), orgId);
    // The edit type is a JSON field here, not a byte of the packet as in the employee push.
    map.insert(QStringLiteral("edittype"), R::jsonInt(json, QStringLiteral("edittype")));
    map.insert(QStringLiteral("deptno"), R::jsonString(json, QStringLiteral("deptno")));
    map.insert(QStringLiteral("parentno"), R::jsonString(json, QStringLiteral("parentno")));
    map.insert(QStringLiteral("name"), R::jsonString(json, QStringLiteral("name")));
    // The wire name "order" changes to "extra" for listeners. A missing key gives an undefined
    // QJsonValue, which integralText() then has to turn into text.
    map.insert(QStringLiteral("extra"), R::integralText(json.value(QStringLiteral("order"))));
    emit recvDeptSingle(QVariant(map));
}

// [87][ekid][25][state][orgid][uuid t8][name t8][platform t8]. The account number is read
// unsigned.
void Protocol_Enterprise::parseOnOffNotice(const QByteArray &packet)
{
    EkWireReader reader(packet, 1);
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), QString::number(reader.u32Padded()));
    // The same bounded jump over the sub-command byte as in the two parsers above.
    reader.seek(qMin(kPushBodyOffset, packet.size()));
    uchar state = 0;
    if (!EnterprisePacket::byte(reader, packet, state))
        return;
    // The state byte is published as "edittype", the key the other two pushes use for their kind
    // of change.
    map.insert(QStringLiteral("edittype"), int(state));
    map.insert(QStringLiteral("orgid"), QString::number(reader.i32Padded()));
    const QStringList texts = { QStringLiteral("uuid"), QStringLiteral("name"), QStringLiteral("platform") };
    // Reads in wire order and gives up at the first missing length byte, so recvOnOffNotice always
    // carries all three texts.
    for (const QString &key : texts) {
        if (!pushText(reader, packet, map, key))
            return;
    }
    emit recvOnOffNotice(QVariant(map));
}

EKSDK_END_NAMESPACE
