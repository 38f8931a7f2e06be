#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 123: an organisation's work diaries and the comments on them. Requests are
// [123][orgid i32][account u32][sub-command][body length i32][body], the account being the own one
// except for the comment list, which names the diary's author. Texts too long for their length
// fields refuse the request, except the caption, which is cut at a character boundary. "extra" of
// a diary is a JSON object both ways.
class EKSDK_PRIVATE_EXPORT Protocol_Diary : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_Diary(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Diary; }
    bool parse(QByteArray packet) override;

    // 0: "orgid", "edittype", "diaryid", "msgtype", "caption", "content", "userlist", "extra".
    void manageDiaries(QVariant variant);
    // 1 (the feed) and 3 (the own diaries): "orgid", "lastdate", "page", "count".
    void getDiaries(QVariant variant);
    // 2: one colleague's diaries: "orgid", "phone", "lastdate", "page", "count".
    void getOtherDiaries(QVariant variant);
    void getOwnDiaries(QVariant variant);
    // 4: a comment: "orgid", "phone" (the author's), "diaryid", "refer", "extra".
    void referDiary(QVariant variant);
    // 5: the comments of a diary: "orgid", "ekid" (the author's account number, decimal, sent in
    // place of the own one), "diaryid", "extra".
    void referDetails(QVariant variant);

    static QByteArray manageDiariesRequest(const QVariant &variant);
    static QByteArray getDiariesRequest(const QVariant &variant);
    static QByteArray getOtherDiariesRequest(const QVariant &variant);
    static QByteArray getOwnDiariesRequest(const QVariant &variant);
    static QByteArray referDiaryRequest(const QVariant &variant);
    static QByteArray referDetailsRequest(const QVariant &variant);

signals:
    // Reply 0: {"orgid", "edittype", "diaryid", "msgtype", "result", "createdate", "extra"}
    void manageResult(QVariant variant);
    // Reply 1: {"orgid", "diarylist"}
    void recvDiaries(QVariant variant);
    // Reply 2: {"orgid", "phone", "diarylist"}
    void recvOtherDiaries(QVariant variant);
    // Reply 3: {"orgid", "diarylist"}, every entry with the own phone
    void recvOwnDiaries(QVariant variant);
    // Reply 4: {"orgid", "ekid", "diaryid", "result"}
    void referResult(QVariant variant);
    // Reply 5: {"orgid", "ekid", "diaryid", "refercount", "referlist"}
    void recvDetails(QVariant variant);
};

EKSDK_END_NAMESPACE
