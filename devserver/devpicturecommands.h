#pragma once

#include <QByteArray>
#include <QtGlobal>

class DevEnterpriseCommand;
class DevRequest;

// Employees' pictures: stored for the caller itself, or for any member by an administrator (22),
// fetched byte for byte as stored (23), and listed by the moment they changed (24). Only within
// the caller's own organisation.
class DevPictureCommands
{
public:
    enum SubCommand : quint8 { StorePicture = 22, FetchPicture = 23, ChangedPictures = 24 };
    enum Result : quint8 { Stored = 0, Refused = 1 };
    // Picture types: the picture's bytes, or the name of a built-in picture.
    enum Type : quint8 { Bytes = 0, BuiltIn = 2 };
    // "lastdate" of the list: the moment as text; "0" lists everything.
    static const char *const kDateFormat;

    static void addTo(DevEnterpriseCommand &command);

private:
    static void store(const DevRequest &request, const QByteArray &body);
    static void fetch(const DevRequest &request, const QByteArray &body);
    static void changed(const DevRequest &request, const QByteArray &body);
};
