#pragma once

#include "eksingleton.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The one teller of request results that outlives the windows asking. A window tells its own
// result while it is open; a window that closes before its answer hands the request over
// (handOver), and its result is told here once, where the user is: told() reaches the main view or
// window of the interface that runs, which shows it, or the tray's message while it is hidden.
// The controllers' answer books (PendingAnswers) report every request settled: bound to its answer,
// or its outcome not known (notKnown, which the asking window shows with notKnownText).
class AnswerTeller : public QObject, public EkSingleton<AnswerTeller>
{
    Q_OBJECT
    Q_PROPERTY(QString notKnownText READ notKnownText CONSTANT)
    friend class EkSingleton<AnswerTeller>;

public:
    // What a window, or the teller, says of a request whose outcome cannot be told.
    static QString notKnownText();

    // A request the asking window leaves unanswered as it closes: its result is told here, by
    // `texts` (result code as text -> what to say; "" for any other refusal; a result without a
    // text is not told, and the request waits for its next answer). `key`: the request's number,
    // or for a controller that names its requests otherwise, what it reports (answered).
    Q_INVOKABLE void handOver(const QString &key, const QVariantMap &texts);
    // Tells the text where the user is (for a window whose own place to tell closed meanwhile).
    Q_INVOKABLE void tell(const QString &text);
    // How many requests handed over wait for their answers.
    int handedOver() const { return m_handedOver.size(); }

    // From the answer books: the request's own answer; its outcome not known.
    void answered(int requestid, const QVariantMap &answer) { answered(QString::number(requestid), answer); }
    void answered(const QString &key, const QVariantMap &answer);
    void unknown(int requestid);

signals:
    // A text to show where the user is.
    void told(const QString &text);
    // A request whose outcome is not known: its window, when open, says so.
    void notKnown(int requestid);

private:
    AnswerTeller() = default;

    QHash<QString, QVariantMap> m_handedOver;
};
