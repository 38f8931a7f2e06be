#pragma once

#include <QModelIndex>
#include <QString>

class QUrl;

// What the record views of one conversation ask of its controller: the one-to-one chat
// controller or the circle controller, by the conversation's kind (WIDGET_TYPE).
class RecordActions
{
public:
    RecordActions(int kind, const QString &id);

    bool circle() const;
    // The record of a message id in the conversation's chat-view model; invalid when it has none.
    QModelIndex chatIndexOf(const QString &msgId) const;
    // A failed own text goes out again under its own record.
    void resendText(int rowId) const;
    // A voice clip, picture or file goes out again as a new record; true when its transfer started
    // (the old record is then deleted).
    bool resendMedia(int attachmentId, int rowId, int msgType) const;
    // A received picture or file is fetched again (a file waits in the transfer list).
    void receiveAgain(int attachmentId, int rowId, int msgType) const;
    // A file's receiving resumes into that place.
    void continueReceive(int attachmentId, int rowId, const QUrl &target) const;
    void deleteRecord(int rowId) const;
    // The conversation's records leave the chat window for good; the history keeps them.
    void clearWindow() const;
    // The service's latest records of the conversation.
    void fetchServerHistory() const;

private:
    int m_kind;
    QString m_id;
};
