#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Mentions of circle messages, for both circle controllers: the ":"-joined account numbers a
// message mentions, the input box's span around each mention (what is sent keeps it: peers rely
// on it), and the mark-up that shows them, built from escaped text so that nothing a member typed
// renders as mark-up.
class CircleMention
{
public:
    using NameOf = std::function<QString(const QString &ekid)>;

    // Whether own (the empty text for account 0) is one of the list's parts.
    static bool mentions(const QString &atuserlist, const QString &own);
    // The opening tag of a mention in that colour.
    static QString openTag(const QString &colour);
    // The input box's mark-up of a picked member: "@" + the escaped name + one space in its span.
    static QString inputMarkup(const QString &name);
    // The text escaped (with links and emoticons when asked), each mention of the list (in its
    // input-box span or a bare "@" and name) in the own colour for own, another for the rest.
    static QString displayMarkup(
        const QString &text, const QString &atuserlist, const QString &own, const NameOf &nameOf, bool links = false);
    // The text escaped, each "@" and the name of a mentioned member (bare or in its input-box
    // span) in the highlight tag.
    static QString alertMarkup(const QString &text, const QString &atuserlist, const NameOf &nameOf);

    // The text with each input-box mention back to its plain "@" + name + " ", for one-line
    // previews shown as plain text.
    static QString withoutInputMarkup(const QString &text);

    // The employee name of the account in the current organisation.
    static QString employeeName(const QString &ekid);
    // At most five picker entries {userekid, name, phone}: the circle's recent writers who are
    // still members, then the other members in member order.
    static QVariantList recentPickerEntries(const QString &circleid);
    // The picker entries of the members whose card holds the typed text, in member order.
    static QVariantList typedPickerEntries(const QString &circleid, const QString &typed);
    // The own user's unacknowledged mentions in the circle, oldest first, each with "sendname"
    // and its "msg" as alert mark-up.
    static QVariantList alerts(const QString &circleid);

private:
    // (text to find, mark-up that replaces it)
    using Replacement = QPair<QString, QString>;
    static QString markup(const QString &text, const QList<Replacement> &replacements, bool links);
    // An entry whose card names no phone takes the member's phone of the directory: the circle
    // keeps one only for members added from the picker.
    static QVariantMap withPhone(QVariantMap entry);
};
