#pragma once

class PeerConverters;

// The card and contact-list records as JSON objects.
namespace PeerCardRecords {

// EkCard {"name","sex","post","company","address","tel","email","notes","profession","homepage",
// "fax","age","nickname","group","phones","deptname"}; EkCardType and EkCardResult as numbers;
// EkCardMsgResultArgs {"result","type"}, EkCardMsgArgs adds {"card","contact","picture" (base64),
// "version"}, EkCardMsgExchangeArgs adds {"msgId","caption"}; EkContactListArgs {"result",
// "backupid","cards"}; QList<EkContact> as an array of contacts.
void registerConverters(PeerConverters &converters);

} // namespace PeerCardRecords
