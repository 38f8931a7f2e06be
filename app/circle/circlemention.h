#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Mentions of circle messages: the ":"-joined account numbers a message mentions, and the mark-up
// that shows them, built from escaped text so that nothing a member typed renders as mark-up.
class CircleMention
{
public:
    using NameOf = std::function<QString(const QString &ekid)>;

    // Whether own (the empty text for account 0) is one of the list's parts.
    static bool mentions(const QString &atuserlist, const QString &own);
    // The opening tag of a mention in that colour.
    static QString openTag(const QString &colour);
    // The text escaped, each mention of the list ("@" and the name, in the sender's mention tag or
    // plain) in the own colour for own, another for the rest.
    static QString displayMarkup(const QString &text, const QString &atuserlist, const QString &own, const NameOf &nameOf);
    // The text escaped, each "@" and the name of a mentioned member in the highlight tag.
    static QString alertMarkup(const QString &text, const QString &atuserlist, const NameOf &nameOf);
};
