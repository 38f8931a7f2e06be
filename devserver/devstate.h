#pragma once

#include "devcirclestore.h"
#include "devfunccatalogue.h"
#include "devmessagejournal.h"
#include "devofficestore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

// An account of an organisation as the stand-in keeps it: the person's log-in and, as an
// employee, its place in the directory.
struct DevAccount
{
    quint32 ekid = 0;
    QString phone;
    QString password;
    QString name;
    quint32 orgId = 0;
    QString userNo; // the employee's user number within the organisation
    QString deptNo;
    QString post;
    bool administrator = false;
    bool active = true; // false: left the organisation, its log-in is refused
    // The rest of the directory record.
    QString tel;
    QString address;
    QString email;
    QString company;
    QString signature; // the signature line ("signed")
    int order = 0; // serial number in the directory
    double created = 0; // day number it entered the directory
    double changed = 0; // day number of its last change
    bool deleted = false; // removed from the directory; kept for the change lists
};

// One department of the directory; the top departments have the parent "0".
struct DevDepartment
{
    QString deptNo;
    QString name;
    QString parentNo;
    int order = 0;
    double created = 0; // day number it entered the directory
    double changed = 0; // day number of its last change
    bool deleted = false; // removed; kept for the change lists
};

// One organisation with its departments and accounts.
struct DevOrganisation
{
    quint32 orgId = 0;
    QString name;
    QString shortName;
    int version = 1; // of the directory
    QString defaultPassword; // of new employees, as registered
    QString orgType; // the type chosen at registration
    quint8 downloadType = 0; // how clients download the directory: 0 the organisation command, 1 HTTP pages
    QList<DevDepartment> departments;
    QHash<quint32, DevAccount> accounts; // by ekid
};

// A one-to-one message as the stand-in stored it when it took it.
struct DevChatMessage
{
    // How far it went: taken, handed to the addressee's client, read there.
    enum Status { Stored = 1, Delivered = 2, Read = 3 };

    quint32 orgId = 0;
    quint32 from = 0;
    quint32 to = 0;
    QUuid uuid; // the identity the sender chose
    QString text;
    quint8 type = 0;
    QStringList extra;
    double sendDate = 0; // day number of the moment the stand-in took it
    QString device; // identifier of the sending device
    int sign = 0;
    int status = Stored;
    QByteArray relayed; // the packet that passes it on to the addressee
};

// A packet kept for an account that was not logged in; a one-to-one message names itself, so that
// its hand-over waits for the client's confirmation as every relay of a message does.
struct DevKept
{
    QByteArray payload;
    quint32 from = 0; // of a kept message; 0 for any other packet
    QUuid uuid;
};

// One stored phone book of an account: entries "phone1^#phone2;name;group".
struct DevContactBackup
{
    int id = 0;
    double date = 0; // day number
    QStringList entries;
};

// The picture an employee's record carries: its bytes (type 0) or a built-in picture's name
// (type 2).
struct DevPicture
{
    quint8 type = 0;
    QByteArray data;
    int version = 0; // raised by every store
    double changed = 0; // day number
};

// The own card an account saved, by kind (texts, picture, built-in picture name).
struct DevCard
{
    QHash<quint8, QByteArray> data;
    int version = 0; // raised by every save
};

// What the stand-in keeps of what clients send, per organisation and account. Lives on the
// server's thread; the command handlers read and change it through their request. The one-to-one
// messages, how far each went, the feedback and the packets kept for accounts are what a restart
// must not lose: with a data folder they are read back from its journal (DevMessageJournal) and
// every change is written there before the client is answered. A message that had not reached
// its addressee's client when the stand-in ended waits for the addressee's next log-in.
class DevState
{
public:
    // No data folder: everything in memory only.
    DevState(const QString &dataFolder, int employees);
    ~DevState();
    DevState(DevState &&) noexcept;

    QString dataFolder() const { return m_dataFolder; }
    int employees() const { return m_employees; }

    // The organisation of that id, created empty on first use.
    DevOrganisation &organisation(quint32 orgId);
    const DevOrganisation *findOrganisation(quint32 orgId) const;
    QList<quint32> organisationIds() const;

    // Adds the account to its organisation (orgId), replacing one of the same ekid.
    void addAccount(const DevAccount &account);
    // The account in whichever organisation holds it; null when none does.
    const DevAccount *findAccount(quint32 ekid) const;
    const DevAccount *findAccountByPhone(const QString &phone) const;
    // The employee of that organisation (not deleted) whose user number, phone or ekid text is the text.
    const DevAccount *findEmployee(quint32 orgId, const QString &userText) const;
    // Every account, by organisation and ekid.
    QList<DevAccount> accounts() const;

    // Packets for an account that was not logged in, kept until it logs in; oldest first.
    void keepForAccount(quint32 ekid, const QByteArray &payload);
    // The message's relay, kept for its addressee.
    void keepMessage(const DevChatMessage &message);
    QList<DevKept> keptForAccount(quint32 ekid) const { return m_kept.value(ekid); }
    // What was kept for the account was handed over: it is let go.
    void dropKeptForAccount(quint32 ekid);
    // A packet held on a connection of the account until its client takes it (a receipt, what
    // was kept for the account) is journalled as a message is, so that one the stand-in did not
    // see taken before it ended (or was killed) is kept for the account's next log-in. The id
    // names it until noteHeldTaken.
    quint64 noteHeld(quint32 ekid, const QByteArray &payload);
    void noteHeldTaken(quint64 id);

    // Stores the message; false when the sender already sent one with that uuid.
    bool addMessage(const DevChatMessage &message);
    const DevChatMessage *findMessage(quint32 from, const QUuid &uuid) const;
    // The message was passed on to that connection; until the addressee's client confirms it
    // (receipt 0 or 1) it counts as unconfirmed there.
    void noteRelayed(int sessionId, quint32 from, const QUuid &uuid);
    // The messages passed on to that connection and still unconfirmed; the connection is
    // forgotten.
    QList<DevChatMessage> takeUnconfirmed(int sessionId);
    // Raises the status of the message from -> to with that uuid (never lowers it); false when
    // there is no such message.
    bool raiseMessageStatus(quint32 from, quint32 to, const QUuid &uuid, int status);
    // The messages between the account and the peer in either direction, oldest first; with
    // peer 0 every message of the account.
    QList<DevChatMessage> conversation(quint32 account, quint32 peer) const;

    // Messages to the service's feedback account, in the order taken; one per sender and uuid.
    bool addFeedback(const DevChatMessage &message);
    QList<DevChatMessage> feedback() const { return m_feedback; }

    void addBackup(quint32 ekid, const DevContactBackup &backup);
    // The backup of that id; id 0 names the newest. Null when there is none.
    const DevContactBackup *findBackup(quint32 ekid, int id) const;
    // Every backup of the account, oldest first.
    QList<DevContactBackup> backups(quint32 ekid) const { return m_backups.value(ekid); }

    DevCard &card(quint32 ekid);
    const DevCard *findCard(quint32 ekid) const;

    DevPicture &picture(quint32 ekid);
    const DevPicture *findPicture(quint32 ekid) const;
    // The accounts that have a picture.
    QList<quint32> pictureOwners() const;

    // The circles of every organisation, their join requests and messages.
    DevCircleStore &circles() { return m_circles; }

    // Notes, schedules, project plans and diaries.
    DevOfficeStore &office() { return m_office; }

    // The application catalogue every organisation offers.
    DevFuncCatalogue &funcCatalogue() { return m_funcCatalogue; }

    // Commands whose requests are taken and left without an answer (logged as unanswered).
    bool commandSilent(quint8 command) const { return m_silentCommands.contains(command); }
    void setCommandSilent(quint8 command, bool silent) { switchMember(m_silentCommands, command, silent); }

    // Organisation sub-commands (of 87) whose requests are taken and left without an answer.
    bool orgSubCommandSilent(quint8 subCommand) const { return m_silentOrgSubCommands.contains(subCommand); }
    void setOrgSubCommandSilent(quint8 subCommand, bool silent)
    {
        switchMember(m_silentOrgSubCommands, subCommand, silent);
    }

    // Organisation log-ins (87/12) left unanswered, as by a server that went silent.
    // Every command, sub-command and log-in answered again, no directory answer cut.
    void answerEverything()
    {
        m_silentCommands.clear();
        m_silentOrgSubCommands.clear();
        m_orgLoginSilent = false;
        setDirectoryCut(-1, false);
    }
    bool orgLoginSilent() const { return m_orgLoginSilent; }
    void setOrgLoginSilent(bool silent) { m_orgLoginSilent = silent; }

    // The next directory changes answer (87/14) stops after this many batches, once; -1: none is
    // cut. Its connection then closes, or with the hold stays open and answers nothing more.
    int directoryCut() const { return m_directoryCut; }
    bool directoryCutHolds() const { return m_directoryCutHolds; }
    void setDirectoryCut(int batches, bool hold)
    {
        m_directoryCut = batches;
        m_directoryCutHolds = hold;
    }

    // The employee whose member text the directory changes answers (87/15) carry cut short, as by
    // a server with a damaged record; 0: none.
    quint32 memberTextCut() const { return m_memberTextCut; }
    void setMemberTextCut(quint32 ekid) { m_memberTextCut = ekid; }

private:
    void keep(quint32 ekid, const DevKept &kept);
    void storeMessage(const DevChatMessage &message);
    // The journal's lines: replayed into the state, and the state as lines.
    void replay(const QJsonObject &line);
    void writeState(const DevMessageJournal::Lines &write) const;
    // After a restart: what was passed on and not confirmed waits for the addressee's log-in.
    void keepUnconfirmed();
    // After a restart: the held packets not seen taken wait for their account's log-in.
    void keepUntaken();
    void journal(const QJsonObject &line);

    static void switchMember(QSet<quint8> &set, quint8 value, bool member)
    {
        if (member)
            set.insert(value);
        else
            set.remove(value);
    }

    QString m_dataFolder;
    int m_employees;
    QHash<quint32, DevOrganisation> m_organisations;
    std::unique_ptr<DevMessageJournal> m_journal; // null without a data folder
    QHash<quint32, QList<DevKept>> m_kept; // by ekid
    // Held packets not seen taken, as the journal is read back: id -> account and packet.
    QMap<quint64, QPair<quint32, QByteArray>> m_untakenHeld;
    quint64 m_lastHeldId = 0;
    QList<DevChatMessage> m_messages; // in the order taken
    QHash<QPair<quint32, QUuid>, int> m_messageIndex; // (from, uuid) -> place in m_messages
    QHash<int, QList<int>> m_relayed; // session id -> places in m_messages
    QList<DevChatMessage> m_feedback;
    QHash<quint32, QList<DevContactBackup>> m_backups; // by ekid, oldest first
    QHash<quint32, DevCard> m_cards; // by ekid
    QHash<quint32, DevPicture> m_pictures; // by ekid
    DevCircleStore m_circles;
    DevOfficeStore m_office;
    bool m_orgLoginSilent = false;
    int m_directoryCut = -1;
    bool m_directoryCutHolds = false;
    quint32 m_memberTextCut = 0;
    DevFuncCatalogue m_funcCatalogue;
    QSet<quint8> m_silentCommands;
    QSet<quint8> m_silentOrgSubCommands;
};
