#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// Base of every server command handler. A handler derives from QObject first and Protocol
// second; the core's registry holds its Protocol part under its command byte and calls parse()
// for every received packet that starts with that byte.
class EKSDK_PRIVATE_EXPORT Protocol
{
public:
    // Every command byte of the registry.
    enum ProtocolDefine : quint8 {
        Audio = 5,
        AudioExtra = 17, // the same handler as Audio
        GetPartUserStatus = 12,
        GetPhoneByEkid = 13,
        Message = 14,
        Reply = 15,
        CcReply = 16,
        Push = 19,
        OnlineStat = 22, // has a type() but is never registered
        Logout = 35,
        PcLogin = 39,
        Heart = 44,
        ReLogin = 45,
        GetAuthCode = 52,
        Register = 53,
        GetContactBackup = 61,
        GetBackupList = 62,
        GetCard = 81,
        SaveCard = 82,
        CardMsg = 83,
        GroupMsg = 85,
        Enterprise = 87,
        Notification = 89,
        SaveCircle = 91,
        ManageCircleUser = 92,
        GetCircle = 93,
        GetCircleUser = 94,
        SearchCircle = 95,
        QuitCircle = 96,
        CircleMsg = 97,
        ApplyCircle = 98,
        ManageCircle = 99,
        GetOtherCard = 100,
        GetSubServer = 102,
        CancelCircle = 112,
        Note = 122,
        Diary = 123,
        ProjectPlan = 124,
        Schedule = 125,
        ServerInfo = 126,
        GetEnterpriseFuncList = 133,
        GetEnterpriseFuncIcon = 134,
        SetHomepageFuncList = 135,
        GetHomepageFuncList = 136,
        FileShare = 137,
        Notice = 138,
        Experience = 143,
    };

    virtual ~Protocol();

    // The handler's command byte.
    virtual ProtocolDefine type() const = 0;
    // Base check: true when the packet is not empty and starts with type(). Overrides begin with
    // it and return true once they have handled the packet, false when a field they need is
    // missing.
    virtual bool parse(QByteArray packet);

    // The frame alone enciphers; these pass texts and bytes through (UTF-8 for texts).
    QByteArray encrypt(const QString &text) const;
    QByteArray encryptArray(const QByteArray &bytes) const;
    QByteArray decrypt(const QByteArray &bytes) const;
};

EKSDK_END_NAMESPACE
