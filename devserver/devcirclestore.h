#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

// One member of a circle with the text it was added with (a card text "name:..." as the program
// sends it, or the account's name).
struct DevCircleMember
{
    enum Role : quint8 { Member = 0, Administrator = 1 };

    quint32 ekid = 0;
    quint8 role = Member;
    QString name;
};

// A circle (group chat) of an organisation as the stand-in keeps it.
struct DevCircle
{
    qint32 id = 0;
    quint32 orgId = 0;
    QString name;
    quint8 type = 5; // 5 a group, other values a circle
    quint8 property = 1;
    quint32 creator = 0;
    double createTime = 0; // day number
    qint32 version = 1; // raised by every change
    QString profile;
    QList<DevCircleMember> members;

    const DevCircleMember *member(quint32 ekid) const;
    bool isAdministrator(quint32 ekid) const;
    QList<quint32> memberIds() const;
    // Adds the member or, when already there, replaces its role and name.
    void setMember(const DevCircleMember &member);
    bool removeMember(quint32 ekid);
};

// A circle message the stand-in passed on, with the members that acknowledged it.
struct DevCircleMessage
{
    qint32 circleId = 0;
    quint32 sender = 0;
    qint32 msgid = 0;
    QUuid guid;
    double sendDate = 0; // day number of the moment the stand-in took it
    QString text;
    quint8 type = 0;
    QStringList extra; // the attributes by position
    QSet<quint32> acknowledged;
    QByteArray relayed; // the packet the members got, for a delivery again
};

// The circles of every organisation, the join requests waiting for an administrator and the
// circle messages passed on. Lives on the server's thread.
class DevCircleStore
{
public:
    // A new circle with its creator as administrator; numbers start at 1.
    DevCircle &create(const DevCircle &values, const DevCircleMember &creator);
    DevCircle *find(qint32 id);
    void remove(qint32 id);
    // Sorted by number.
    QList<const DevCircle *> ofOrganisation(quint32 orgId) const;
    QList<const DevCircle *> ofMember(quint32 ekid) const;

    void addRequest(qint32 circleId, quint32 asker);
    // True when the asker had a request waiting for that circle; it is gone afterwards.
    bool takeRequest(qint32 circleId, quint32 asker);

    // False when that sender already sent a message with that guid to the circle.
    bool addMessage(const DevCircleMessage &message);
    DevCircleMessage *findMessage(qint32 circleId, quint32 sender, const QUuid &guid);
    // The messages of those circles in the order the stand-in took them.
    QList<DevCircleMessage> messagesOf(const QSet<qint32> &circleIds) const;
    // The message of that guid in any circle; the newest passed on when guid is null.
    const DevCircleMessage *findPassedOn(const QUuid &guid) const;

    // Fault switch: answers of the circle and member lists (93, 94) fail with result 1.
    bool listsFail() const { return m_listsFail; }
    void setListsFail(bool fail) { m_listsFail = fail; }
    // Fault switch: member changes (92) are refused with result 3 and change nothing.
    bool membersRefused() const { return m_membersRefused; }
    void setMembersRefused(bool refused) { m_membersRefused = refused; }

private:
    QMap<qint32, DevCircle> m_circles;
    qint32 m_nextId = 1;
    QSet<QPair<qint32, quint32>> m_requests; // circle, asker
    QList<DevCircleMessage> m_messages;
    bool m_listsFail = false;
    bool m_membersRefused = false;
};
