#pragma once

#include "devcommand.h"

#include <QHash>
#include <QJsonObject>
#include <QPair>

// Command 138, the standing notice of an organisation (kinds 0 to 2) or a circle (3 to 5). 0 and
// 3 save one (organisation: its administrators only; circle: its members), answer with the
// request's tag and the time, and push it to the other members' live connections as 1 or 4. 2
// and 5 fetch the current one (result 1 when none was saved). Results: 0 done, 1 none, 2 not
// allowed to the account.
class DevNoticeCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, NoNotice = 1, NotAllowed = 2 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    void save(const DevRequest &request, quint8 kind, qint32 scope, quint32 ekid);
    void fetch(const DevRequest &request, quint8 kind, qint32 scope, quint32 ekid);
    static bool mayRead(const DevRequest &request, bool organisation, qint32 scope);
    static bool mayWrite(const DevRequest &request, bool organisation, qint32 scope);

    QHash<QPair<bool, qint32>, QJsonObject> m_notices; // by organisation flag and scope
};
