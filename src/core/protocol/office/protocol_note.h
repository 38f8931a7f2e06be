#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 122: the user's own notes, one change at a time, and the notes changed after a date.
// Short framing: [122][own account u32][sub-command][fields] both ways, without organisation or
// body length.
class EKSDK_PRIVATE_EXPORT Protocol_Note : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_Note(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Note; }
    bool parse(QByteArray packet) override;

    // Sub-command 0; map keys "edittype", "msgid", "msgtype", "caption", "content", "extra". A
    // caption over 255 bytes of UTF-8 is cut at a character boundary.
    void manageNotes(QVariant variant);
    // Sub-command 1: the notes changed after the day number.
    void getNotes(double lastdate);

    static QByteArray manageNotesRequest(const QVariant &variant);
    static QByteArray getNotesRequest(double lastdate);

signals:
    // {"edittype", "msgid", "msgtype", "result", "lastdate"}
    void manageResult(QVariant variant);
    // {"lastdate", "notelist": [{"msgid", "createdate", "lastdate", "edittype", "msgtype",
    // "caption", "content", "extra"}]}
    void recvNotes(QVariant variant);
};

EKSDK_END_NAMESPACE
