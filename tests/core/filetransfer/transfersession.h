#pragma once

#include "ekuser.h"
#include "sdkdatamanager.h"

#include <QString>

// The session data that the pooled transfer stack reads: the signed-in account with its
// organisation and password, and where the file server is.
namespace TransferSession {

inline void signIn(quint32 ekid, const QString &orgId, const QString &password)
{
    EKSDK_NAMESPACE::DataManager *session = EKSDK_NAMESPACE::DataManager::getInstance();
    EkUser user;
    user.setEkid(ekid);
    session->user = user;
    session->orgIdText = orgId;
    session->orgPassword = password;
}

inline void useFileServer(quint16 port)
{
    EKSDK_NAMESPACE::DataManager *session = EKSDK_NAMESPACE::DataManager::getInstance();
    session->fileServerHost = QStringLiteral("127.0.0.1");
    session->fileServerPort = port;
}

} // namespace TransferSession
