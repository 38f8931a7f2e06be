/*
 * Turns mentions in circle messages into coloured mark-up and back, and builds the lists from
 * which a member is picked. The display and alert paths both turn the account list into pairs of
 * text to find and mark-up to put there, then share one scanner that escapes whatever lies between
 * the matches. The picker functions read the message, member and employee tables through the
 * shared database object and return plain maps. No state is kept between calls.
 */
#include "circlemention.h"

#include "cdatabase.h"
#include "circlemsgtablemodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "utils.h"

#include <QHash>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString SentColour = QStringLiteral("#63b3ed");
const QString OwnColour = QStringLiteral("#a6e6a1");
const QString OtherColour = QStringLiteral("#7ae6f5");
const QString AlertColour = QStringLiteral("#0f76bd");
const QString CloseTag = QStringLiteral("</span>");
const int MostPickerEntries = 5;

// The cast is unchecked, so Table has to be the class that the database object holds under this
// name. Callers test the result for null before using it.
template <typename Table> Table *table(const char *name)
{
    return static_cast<Table *>(CDatabase::getInstance()->getModel(QLatin1String(name)));
}

// Back from QString::toHtmlEscaped, "&amp;" last so that no entity is made twice.
QString unescaped(QString text)
{
    // With "&amp;" first, a typed "&lt;", escaped to "&amp;lt;", would come back as "<" instead of
    // "&lt;".
    return text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

} // namespace

bool CircleMention::mentions(const QString &atuserlist, const QString &own)
{
    // Compares whole parts, so in "12:34" the account "34" is found but "3" is not. Splitting an
    // empty list yields one empty part, which an empty own matches.
    return atuserlist.split(QLatin1Char(':')).contains(own);
}

QString CircleMention::openTag(const QString &colour)
{
    return QStringLiteral("<span style=\"font-weight:600; color:%1;\">").arg(colour);
}

QString CircleMention::inputMarkup(const QString &name)
{
    // The exact form matters: displayMarkup and alertMarkup search for this very string, and
    // withoutInputMarkup builds its pattern from the same pieces. A change here also stops
    // messages already stored with the old form from being recognised.
    return openTag(SentColour) + QLatin1Char('@') + name.toHtmlEscaped() + QLatin1Char(' ') + CloseTag;
}

// One pass over the text: plain pieces between the found texts are escaped (with links and
// emoticons when asked); at each place the longest text found wins, and of texts of one length
// the first in the list.
QString CircleMention::markup(const QString &text, const QList<Replacement> &replacements, bool links)
{
    auto plain = [links](const QStringView piece) {
        return links ? Utils::getInstance()->messageMarkup(piece.toString()) : piece.toString().toHtmlEscaped();
    };
    // The replacements that may start at a character, longest first.
    QHash<QChar, QList<const Replacement *>> byFirst;
    // An empty text has no first character to file it under, and a match of length zero would
    // never move the scan forward.
    for (const Replacement &replacement : replacements) {
        if (!replacement.first.isEmpty())
            byFirst[replacement.first.front()] << &replacement;
    }
    for (QList<const Replacement *> &candidates : byFirst) {
        // Longest first lets "@Anna" win over "@Ann" where both fit. The stable sort leaves equal
        // lengths in list order, which decides between two members of the same name.
        std::stable_sort(candidates.begin(), candidates.end(),
            [](const Replacement *a, const Replacement *b) { return a->first.size() > b->first.size(); });
    }
    const QStringView whole(text);
    QString result;
    int from = 0;
    // The range from "from" to "at" is plain text not yet written. For "hi @Anna!" with "@Anna" to
    // find, the match at 3 writes "hi " and the mark-up, both positions move to 8, and "!" is
    // escaped after the loop. Inserted mark-up is never scanned again.
    for (int at = 0; at < whole.size();) {
        const Replacement *found = nullptr;
        const auto candidates = byFirst.constFind(whole.at(at));
        if (candidates != byFirst.constEnd()) {
            for (const Replacement *candidate : *candidates) {
                if (whole.mid(at).startsWith(candidate->first)) {
                    found = candidate;
                    break;
                }
            }
        }
        if (!found) {
            ++at;
            continue;
        }
        result += plain(whole.mid(from, at - from)) + found->second;
        at += found->first.size();
        from = at;
    }
    return result + plain(whole.mid(from));
}

// A mention typed in the widget interface travels without the input box's span: its bare "@" and
// name take the colour too.
QString CircleMention::displayMarkup(
    const QString &text, const QString &atuserlist, const QString &own, const NameOf &nameOf, bool links)
{
    QList<Replacement> replacements;
    for (const QString &ekid : atuserlist.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = nameOf(ekid);
        // The span form is found at its "<", before the scan can reach the "@" inside it, so a
        // mention is not wrapped twice. It holds the escaped name, while the bare form is searched
        // with the name as typed.
        const QString opening = openTag(ekid == own ? OwnColour : OtherColour) + QLatin1Char('@') + name.toHtmlEscaped();
        replacements << Replacement(inputMarkup(name), opening + QLatin1Char(' ') + CloseTag);
        // Without a name the bare form would be a lone "@", and every "@" in the text would be
        // coloured.
        if (!name.isEmpty())
            replacements << Replacement(QLatin1Char('@') + name, opening + CloseTag);
    }
    return markup(text, replacements, links);
}

QString CircleMention::alertMarkup(const QString &text, const QString &atuserlist, const NameOf &nameOf)
{
    QList<Replacement> replacements;
    for (const QString &ekid : atuserlist.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = nameOf(ekid);
        if (name.isEmpty())
            continue;
        // Here the space of the input-box form goes after the closing tag, so the highlight ends
        // with the name.
        const QString marked = openTag(AlertColour) + (QLatin1Char('@') + name).toHtmlEscaped() + CloseTag;
        replacements << Replacement(inputMarkup(name), marked + QLatin1Char(' '))
                     << Replacement(QLatin1Char('@') + name, marked);
    }
    return markup(text, replacements, false);
}

QString CircleMention::withoutInputMarkup(const QString &text)
{
    // The name part may exclude "<" because an escaped name has none. It can contain spaces: for
    // "Ann Lee " the group gives back the last space to the pattern and captures "Ann Lee".
    static const QRegularExpression mention(
        QRegularExpression::escape(openTag(SentColour) + QLatin1Char('@')) + QStringLiteral("([^<]*) ")
        + QRegularExpression::escape(CloseTag));
    QString result;
    int from = 0;
    for (auto it = mention.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        result += text.midRef(from, found.capturedStart() - from);
        // Only the captured name is unescaped; the text around the mentions is copied as it
        // stands.
        result += QLatin1Char('@') + unescaped(found.captured(1)) + QLatin1Char(' ');
        from = found.capturedEnd();
    }
    return result + text.midRef(from);
}

QString CircleMention::employeeName(const QString &ekid)
{
    return Core::getInstance()->getNameByEkid(ekid, DataManager::getInstance()->orgId());
}

QVariantList CircleMention::recentPickerEntries(const QString &circleid)
{
    auto *messages = table<CircleMsgTableModel>("circlemsg");
    auto *members = table<CircleUserTableModel>("circleuser");
    if (!messages || !members)
        return {};
    // The own account is offered like any other, as a writer or as a member.
    QStringList taken = messages->getCircleChatUserLately(circleid).mid(0, MostPickerEntries);
    // The member list is read only when recent writers leave places free. With writers A and B and
    // members A, C, D, E, F, the result is A, B, C, D, E: A is skipped as already taken and the
    // loop stops at five.
    const QVariantList all = taken.size() < MostPickerEntries ? members->getUserFromLocal(circleid) : QVariantList();
    for (auto member = all.cbegin(); member != all.cend() && taken.size() < MostPickerEntries; ++member) {
        const QString ekid = member->toMap().value(QStringLiteral("userekid")).toString();
        if (!taken.contains(ekid))
            taken << ekid;
    }
    QVariantList entries;
    for (const QString &ekid : qAsConst(taken)) {
        const QVariantMap card = members->getUserName(circleid, ekid);
        entries << withPhone({ { QStringLiteral("userekid"), ekid },
            { QStringLiteral("name"), card.value(QStringLiteral("name")).toString() },
            { QStringLiteral("phone"), card.value(QStringLiteral("phone")).toString() } });
    }
    return entries;
}

QVariantList CircleMention::typedPickerEntries(const QString &circleid, const QString &typed)
{
    auto *members = table<CircleUserTableModel>("circleuser");
    QVariantList entries = members ? members->getCircleUserByInputed(circleid, typed) : QVariantList();
    // Iterates by reference so that each entry is replaced in place.
    for (QVariant &entry : entries)
        entry = withPhone(entry.toMap());
    return entries;
}

QVariantMap CircleMention::withPhone(QVariantMap entry)
{
    const QString phone = QStringLiteral("phone");
    if (!entry.value(phone).toString().isEmpty())
        return entry;
    // If the employee table is not available, the entry goes back without a phone instead of being
    // dropped.
    if (auto *employees = table<EmpTableModel>("emp")) {
        entry.insert(phone,
            employees->getEmpByEkid(DataManager::getInstance()->orgId().toInt(), entry.value(QStringLiteral("userekid")).toString())
                .phone);
    }
    return entry;
}

QVariantList CircleMention::alerts(const QString &circleid)
{
    auto *messages = table<CircleMsgTableModel>("circlemsg");
    QVariantList alerts;
    if (!messages)
        return alerts;
    for (const QVariant &value : messages->getAtMsgAlert(circleid)) {
        QVariantMap alert = value.toMap();
        // The sender's name comes from the organisation's directory, not from the circle's member
        // card. The msg field is replaced by finished mark-up, so escaping it again would show the
        // tags as text.
        alert.insert(QStringLiteral("sendname"), employeeName(alert.value(QStringLiteral("sendekid")).toString()));
        alert.insert(QStringLiteral("msg"),
            alertMarkup(alert.value(QStringLiteral("msg")).toString(),
                alert.value(QStringLiteral("atuserlist")).toString(), employeeName));
        alerts << alert;
    }
    return alerts;
}
