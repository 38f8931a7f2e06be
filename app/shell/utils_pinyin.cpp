/*
 * Builds a sort key one UTF-16 unit at a time, lower-casing the whole key at the end.
 */
#include "utils.h"

#include "cs_tree.h"

#include <QVector>

QString Utils::getPinyin(QString text)
{
    QString key;
    for (const QChar unit : qAsConst(text)) {
        WordCode word;
        Word2Code(unit.unicode(), &word);
        // readings[0] is used only when there is a reading; without a spelling the unit's code
        // goes into the key instead.
        const char *spelling = word.count > 0 ? get_pinyin(word.readings[0]) : nullptr;
        if (spelling)
            key += QLatin1String(spelling);
        else
            key += QChar(word.code);
    }
    return key.toLower();
}
