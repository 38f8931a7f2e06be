#pragma once

#include <QRegularExpression>
#include <QString>

// What the program's own mark-up of peer text may hold: its link and emoticon tags and the
// mention spans. Once they are taken out, no "<", ">" or '"' of the peer's may be left.
namespace MarkupCheck {

inline QString withoutOwnTags(QString markup)
{
    static const QRegularExpression ownTags(QStringLiteral(
        "<a href=\"[^\"<>]*\">|</a>|<img src = \"[^\"<>]*face_[0-9]+\\.png\">"
        "|<span style=\"font-weight:600; color:#[0-9a-f]{6};\">|</span>"));
    return markup.remove(ownTags);
}

inline bool peerMarkupLeft(const QString &markup)
{
    const QString rest = withoutOwnTags(markup);
    return rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>')) || rest.contains(QLatin1Char('"'));
}

} // namespace MarkupCheck
