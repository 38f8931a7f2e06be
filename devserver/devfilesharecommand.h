#pragma once

#include "devcommand.h"
#include "devsharespaces.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>

// Command 137, the descriptions of shared files and folders. The organisation family (file
// information, lists, folders, the item list) works on the share spaces of DevShareSpaces: the
// organisation's, the departments', the cloud disks and the circles'. The circle family keeps a
// store per circle. Entries
// are the JSON records clients send under "data", stamped with the time the stand-in took them
// ("changetime", a day number); a listing returns the entries changed after the time asked, with
// "getdatetime". Uploads and folders are pushed to the other members of the space. Results: 0
// done, 1 nothing found (existence) or nothing to do, 2 not a member of that space.
class DevFileShareCommand : public DevCommand
{
public:
    enum Result : quint8 { Ok = 0, NotFound = 1, NotAllowed = 2 };

    quint8 command() const override;
    void handle(const DevRequest &request) override;

private:
    enum SpaceKind { Organisation, Circle, Folders };
    using Space = QPair<int, qint64>; // kind and number

    struct Head
    {
        quint8 operation = 0;
        qint32 share = 0;
        quint32 ekid = 0;
    };

    void exists(const DevRequest &request, const Head &head, const QJsonObject &document);
    void upload(const DevRequest &request, const Head &head, const QJsonObject &document);
    void listing(const DevRequest &request, const Head &head, double after);
    void remove(const DevRequest &request, const Head &head, const QJsonObject &document);
    void itemList(const DevRequest &request, const Head &head);
    void changeSpaces(const DevRequest &request, const Head &head, const QJsonObject &document);
    void listSpaces(const DevRequest &request, const Head &head, double after);
    void answerListing(const DevRequest &request, const Head &head, const QJsonArray &changed);

    // The space an operation names, and whether the acting account may use it.
    static Space spaceOf(const Head &head);
    static bool mayUse(const DevRequest &request, const Space &space);
    void pushToOthers(const DevRequest &request, const Space &space, const QByteArray &payload) const;

    QHash<Space, QJsonArray> m_spaces;
    DevShareSpaces m_shareSpaces;
};
