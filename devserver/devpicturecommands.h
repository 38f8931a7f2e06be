#pragma once

#include <QByteArray>
#include <QtGlobal>

class DevControl;
class DevEnterpriseCommand;
class DevRequest;
class DevServer;

// Employees' pictures: stored for the caller itself, or for any member by an administrator (22),
// fetched byte for byte as stored (23), and listed by the moment they changed (24). Only within
// the caller's own organisation. A stored picture is pushed to the organisation's other clients
// as a change of the employee.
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
    // "picture-fault refuse|hold|release|off": stores refused (result 1), or their answers held
    // back until released one by one or the fault is switched off.
    static void registerControl(DevControl &control, DevServer &server);

private:
    static void store(const DevRequest &request, const QByteArray &body);
    static void fetch(const DevRequest &request, const QByteArray &body);
    static void changed(const DevRequest &request, const QByteArray &body);
};
