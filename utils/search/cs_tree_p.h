#pragma once

// What the search index and its searcher share: the weighings over any sequence of words, the
// masks of what a text can match and the count of changes of items and lists.

#include "cs_tree.h"
#include "pinyincode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cs_detail {

constexpr int64_t FirstBit = int64_t(1) << 62;

// The weight bit of word n; words past the 63rd carry none.
inline int64_t bitOf(int word)
{
    return word >= 0 && word <= 62 ? int64_t(1) << (62 - word) : 0;
}

// Letters and digits have a bit each, other bytes share the rest.
inline uint64_t letterBit(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return uint64_t(1) << (c - 'a');
    if (c >= '0' && c <= '9')
        return uint64_t(1) << (26 + c - '0');
    return uint64_t(1) << (36 + c % 28);
}

inline uint64_t codeBit(cs_char unit)
{
    return uint64_t(1) << (unit % 64);
}

inline const char *spellingOf(int syllable)
{
    return unsigned(syllable) < unsigned(PinYinCodeCount) ? PinYinCode[syllable] : nullptr;
}

inline char keypadDigit(char c)
{
    static constexpr char keypad[] = "22233344455566677778889999";
    if (c >= 'a' && c <= 'z')
        return keypad[c - 'a'];
    if (c >= 'A' && c <= 'Z')
        return keypad[c - 'A'];
    return c;
}

// The byte a word without a reading matches: the low byte of its code, lowered.
inline char plainByte(const WordCode &word)
{
    const char c = char(word.code & 0xFF);
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// How many bytes of text a word without a reading takes: 1 or 0.
inline int comparePlain(const char *text, char plain, int mode)
{
    return text[0] == (mode == CS_MODE_PINYIN ? plain : keypadDigit(plain)) ? 1 : 0;
}

// How many bytes of text the word takes (compare() inline, for the weighings): a whole reading
// text starts with, the rest of text if it ends inside one, 1 for a first letter only, 0 for none.
inline int compareWord(const char *text, const WordCode &word, int mode)
{
    if (word.count <= 0)
        return comparePlain(text, plainByte(word), mode);
    int best = 0;
    int bestLength = 0;
    for (int r = 0; r < word.count; ++r) {
        const char *spelling = spellingOf(word.readings[r]);
        if (!spelling)
            continue;
        int m = 0;
        int length = 0;
        for (; spelling[length]; ++length) {
            const char c = mode == CS_MODE_PINYIN ? spelling[length] : keypadDigit(spelling[length]);
            if (m == length && text[m] == c)
                ++m;
        }
        if (m > best) {
            best = m;
            bestLength = length;
        }
    }
    if (text[best] == '\0')
        return best;
    if (best > 0 && best == bestLength)
        return bestLength;
    return best > 0 ? 1 : 0;
}

// The changes of items and lists so far; a searcher's copy holds while it stays.
uint64_t generation();

// The pinyin or keypad weighing of text against count words (compareAt(rest, j) tells how much
// of rest word j takes, as compare() does): the bits of the words matched from the first start
// that matches, 0 for no match.
template <typename CompareAt> int64_t weighSpelled(CompareAt compareAt, int count, const char *text)
{
    if (!text || text[0] == '\0')
        return 0;
    int start = 0;
    for (;;) {
        if (start >= count)
            return 0;
        int p = 0;
        int64_t bit = bitOf(start);
        int64_t weight = 0;
        int j = start;
        while (j < count && text[p] != '\0') {
            const int consumed = compareAt(text + p, j);
            if (consumed == 0) {
                weight = 0;
                break;
            }
            p += consumed;
            weight |= bit;
            bit /= 2;
            ++j;
        }
        if (text[p] == '\0')
            return weight;
        if (j == count)
            return 0;
        int k = j;
        while (k < count && compareAt(text + p, k) == 0)
            ++k;
        if (k == count)
            return 0;
        if (k - p > 0)
            start = k - p > start + 1 ? k - p : start + 1;
        else if (k < 2)
            return 0;
        else
            start = k - 1;
    }
}

// The bits of the words from at on for length words, none past the 63rd.
inline int64_t plainRun(int at, int length)
{
    if (at > 62)
        return 0;
    const int last = std::min(at + length - 1, 62);
    const uint64_t run = (uint64_t(2) << (last - at)) - 1;
    return int64_t(run << (62 - last));
}

// weighSpelled over words without readings in pinyin mode (plain holds what each matches): each
// word takes one byte or none, so a start fails only where the text's next byte first turns up
// again further on, and weighSpelled comes to the first place that spells the whole text (looked
// for from word from on).
inline int64_t weighPlain(const char *plain, int count, const char *text, int length, int from = 0)
{
    for (int at = from; length > 0 && at + length <= count; ++at) {
        if (plain[at] != text[0])
            continue;
        int matched = 1;
        while (matched < length && plain[at + matched] == text[matched])
            ++matched;
        if (matched == length)
            return plainRun(at, length);
    }
    return 0;
}

// weighPlain when the first known bytes of text first stand at word at: the whole text stands
// there or further on.
inline int64_t weighPlainAfter(const char *plain, int count, const char *text, int length, int at, int known)
{
    if (at + length <= count) {
        int matched = known;
        while (matched < length && plain[at + matched] == text[matched])
            ++matched;
        if (matched == length)
            return plainRun(at, length);
    }
    return weighPlain(plain, count, text, length, at + 1);
}

// A bit for a pair of bytes side by side, of 64 that pairs share.
inline uint64_t pairBit(char first, char second)
{
    const uint32_t pair = uint32_t(uint8_t(first)) << 8 | uint8_t(second);
    return uint64_t(1) << ((pair * 0x9E3779B1u) >> 26);
}

// The character weighing: the words whose codes spell search in order, 0 unless all of it.
template <typename WordAt> int64_t weighCharacters(WordAt wordAt, int count, const cs_char *search)
{
    int i = 0;
    int64_t bit = FirstBit;
    int64_t weight = 0;
    for (int j = 0; j < count && search[i] != 0; ++j) {
        if (wordAt(j).code == search[i]) {
            weight |= bit;
            ++i;
        }
        bit /= 2;
    }
    return search[i] == 0 ? weight : 0;
}

// What a search text asks of a text's masks: every byte (or unit) of it must be able to match
// one of the text's. In keypad mode a digit matches the letters on its key as well.
class Query
{
public:
    Query(const void *search, int mode);
    bool admits(uint64_t letters, uint64_t codes) const
    {
        if ((letters & m_letters) != m_letters || (codes & m_codes) != m_codes)
            return false;
        for (const uint64_t anyOf : m_anyOf) {
            if ((letters & anyOf) == 0)
                return false;
        }
        return true;
    }

private:
    void addKeypadByte(unsigned char byte);

    uint64_t m_letters = 0;
    uint64_t m_codes = 0;
    std::vector<uint64_t> m_anyOf;
};

} // namespace cs_detail
