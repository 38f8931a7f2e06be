#pragma once

#include <QByteArray>
#include <QtGlobal>

class DevRequest;

// The stand-in's handler of one sub-command of the organisation command (87). It gets the
// request and the body that followed the header's length field.
class DevOrgCommand
{
public:
    virtual ~DevOrgCommand() = default;
    virtual quint8 subCommand() const = 0;
    virtual void handle(const DevRequest &request, const QByteArray &body) = 0;
};
