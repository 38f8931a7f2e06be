#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QtGlobal>

class DevCommandRegistry;
class DevRequest;

// The organisation's application catalogue (133, the entries changed after the request's day
// number), its icons (134) and each account's home-page selection (135 stores, 136 reads; an
// account that stored none reads the catalogue's usual entries). Every organisation has the same
// catalogue (DevFuncCatalogue); each entry's icon is a small PNG picture of its tile colour, the
// colour without "#" in the icon's JSON. Results: 0 done, 1 no such icon or a malformed selection,
// 2 a request for another organisation than the account's.
class DevFuncListCommands
{
public:
    enum Result : quint8 { Ok = 0, NotFound = 1, NotAllowed = 2 };

    static void addTo(DevCommandRegistry &commands);

private:
    struct Selection
    {
        QByteArray function; // the JSON text the client stored
        double editDate = 0;
    };

    void catalogue(const DevRequest &request);
    void icon(const DevRequest &request);
    void setSelection(const DevRequest &request);
    void selection(const DevRequest &request);

    QHash<QPair<quint32, quint32>, Selection> m_selections; // by organisation and account
};
