#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 95: searches circles (search type 0) or users (1) by conditions.
class EKSDK_PRIVATE_EXPORT Protocol_searchCircle : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_searchCircle(QObject *parent = nullptr);

    ProtocolDefine type() const override { return SearchCircle; }
    bool parse(QByteArray packet) override;

    // Map keys "searchtype" and "wherecondition", a map from a condition code (decimal text) to
    // the text sought.
    void search(QVariant map);
    // Null when a text does not fit its one-byte length or there are more than 255 conditions.
    static QByteArray searchRequest(const QVariant &map);

signals:
    // "type", "result", "circlelist": circles "circleid" (decimal text), "circlename",
    // "circletype", "circleproperty", "createekid", "createtime", "usercount".
    void searchCircleResult(QVariant map);
    // "type", "result", "circlelist": users "ekid" (decimal text), "name", "tel", "sex".
    void searchUserResult(QVariant map);
};

EKSDK_END_NAMESPACE
