/*
 * Keeps circles, join requests and passed-on messages in memory. Circles sit in a map by number,
 * requests in a set of circle and asker pairs, and messages in one list shared by all circles, in
 * the order they were added. Lookups of a single circle, member or message hand out pointers into
 * these containers, so they must not be held on to once the entry is removed.
 */
#include "devcirclestore.h"

const DevCircleMember *DevCircle::member(quint32 ekid) const
{
    for (const DevCircleMember &candidate : members) {
        if (candidate.ekid == ekid)
            return &candidate;
    }
    return nullptr;
}

bool DevCircle::isAdministrator(quint32 ekid) const
{
    const DevCircleMember *found = member(ekid);
    return found && found->role == DevCircleMember::Administrator;
}

QList<quint32> DevCircle::memberIds() const
{
    QList<quint32> ids;
    for (const DevCircleMember &candidate : members)
        ids.append(candidate.ekid);
    return ids;
}

void DevCircle::setMember(const DevCircleMember &newMember)
{
    for (DevCircleMember &candidate : members) {
        if (candidate.ekid == newMember.ekid) {
            candidate = newMember;
            return;
        }
    }
    members.append(newMember);
}

bool DevCircle::removeMember(quint32 ekid)
{
    for (int i = 0; i < members.size(); ++i) {
        if (members.at(i).ekid == ekid) {
            members.removeAt(i);
            return true;
        }
    }
    return false;
}

DevCircle &DevCircleStore::create(const DevCircle &values, const DevCircleMember &creator)
{
    DevCircle circle = values;
    // The number, version, creator and member list in values are overwritten, and the creator
    // becomes administrator whatever role was passed in. Numbers only rise, so that of a removed
    // circle is not given out again.
    circle.id = m_nextId++;
    circle.version = 1;
    circle.creator = creator.ekid;
    circle.members = { creator };
    circle.members.first().role = DevCircleMember::Administrator;
    return *m_circles.insert(circle.id, circle);
}

DevCircle *DevCircleStore::find(qint32 id)
{
    const auto found = m_circles.find(id);
    return found == m_circles.end() ? nullptr : &*found;
}

void DevCircleStore::remove(qint32 id)
{
    // Waiting requests go with the circle, while its messages stay in m_messages; a later find for
    // their circle number gives null.
    m_circles.remove(id);
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->first == id)
            it = m_requests.erase(it);
        else
            ++it;
    }
}

QList<const DevCircle *> DevCircleStore::ofOrganisation(quint32 orgId) const
{
    QList<const DevCircle *> found;
    // QMap iterates by key, which gives the order by number.
    for (const DevCircle &circle : m_circles) {
        if (circle.orgId == orgId)
            found.append(&circle);
    }
    return found;
}

QList<const DevCircle *> DevCircleStore::ofMember(quint32 ekid) const
{
    QList<const DevCircle *> found;
    for (const DevCircle &circle : m_circles) {
        if (circle.member(ekid))
            found.append(&circle);
    }
    return found;
}

void DevCircleStore::addRequest(qint32 circleId, quint32 asker)
{
    m_requests.insert({ circleId, asker });
}

bool DevCircleStore::takeRequest(qint32 circleId, quint32 asker)
{
    return m_requests.remove({ circleId, asker });
}

bool DevCircleStore::addMessage(const DevCircleMessage &message)
{
    // All three parts make the key: the same guid from another sender, or in another circle,
    // counts as a new message.
    if (findMessage(message.circleId, message.sender, message.guid))
        return false;
    m_messages.append(message);
    return true;
}

DevCircleMessage *DevCircleStore::findMessage(qint32 circleId, quint32 sender, const QUuid &guid)
{
    for (DevCircleMessage &message : m_messages) {
        if (message.circleId == circleId && message.sender == sender && message.guid == guid)
            return &message;
    }
    return nullptr;
}

QList<DevCircleMessage> DevCircleStore::messagesOf(const QSet<qint32> &circleIds) const
{
    QList<DevCircleMessage> found;
    for (const DevCircleMessage &message : m_messages) {
        if (circleIds.contains(message.circleId))
            found.append(message);
    }
    return found;
}

const DevCircleMessage *DevCircleStore::findPassedOn(const QUuid &guid) const
{
    // Walking backwards makes the first hit the newest, so a null guid, which matches at once,
    // gives the last message added.
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (guid.isNull() || it->guid == guid)
            return &*it;
    }
    return nullptr;
}
