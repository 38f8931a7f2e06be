/*
 * Finds the list items that match a typed text and ranks them by weight, working on its own flat
 * copy of the list's texts. rebuild() takes that copy and forgets the last search; find() calls it
 * first when the list may change and its generation has moved. find() then takes one route: the
 * last result again, a narrowing of it, the table for the first key, or a weighing of all entries.
 * Found entries stay in list order in m_lastFound for the next narrowing, while m_matches holds
 * them ranked. Matches point into m_weights, which later searches write over.
 */
#include "cs_searcher.h"

#include "cs_tree_p.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <utility>

using namespace cs_detail;

namespace {

// Words past the 63rd carry no weight bit: a key matched there alone is no match.
constexpr int WeighedWords = 63;
// Word numbers stored beside it run from 0 to 62, so 0xFF cannot be one of them. Being the largest
// byte, it also loses to a real word in std::min.
constexpr uint8_t NoWord = 0xFF;
constexpr int Pinyin = 0;
constexpr int Keypad = 1;
// The weight a text had for the text searched before, when that is not known.
constexpr int64_t Unweighed = -1;

// The inverse of keyOf(): key 0 is 'a', 25 is 'z', 26 is '0' and 35 is '9'. A key also serves as a
// bit number in 64-bit masks.
char keyByte(int key)
{
    return key < 26 ? char('a' + key) : char('0' + key - 26);
}

// The key of a one-byte text, -1 for none: letters and digits in pinyin mode, digits in keypad
// mode (where a letter matches nothing).
int keyOf(char byte, int mode)
{
    if (byte >= '0' && byte <= '9')
        return 26 + byte - '0';
    if (mode == CS_MODE_PINYIN && byte >= 'a' && byte <= 'z')
        return byte - 'a';
    return -1;
}

// With a count of zero or less there are no readings to compare, so code and count settle it.
bool sameWord(const WordCode &a, const WordCode &b)
{
    return a.code == b.code && a.count == b.count && (a.count <= 0 || a.readings == b.readings);
}

// bitOf() of every word number a byte holds (NoWord: none).
const std::array<int64_t, 256> &wordBits()
{
    // Filled once, on first use. It covers the whole range of a byte, so lookUp() can index it
    // with NoWord and needs no branch.
    static const std::array<int64_t, 256> bits = [] {
        std::array<int64_t, 256> table {};
        for (int word = 0; word < 256; ++word)
            table[size_t(word)] = bitOf(word);
        return table;
    }();
    return bits;
}

// Visits set bits from the lowest up: 0b1010 gives 1, then 3. The step clears the lowest set bit,
// and the loop stops at zero, for which __builtin_ctzll is undefined.
template <typename Visit>
void forEachBit(uint64_t bits, Visit visit)
{
    for (; bits != 0; bits &= bits - 1)
        visit(__builtin_ctzll(bits));
}

} // namespace

// What the copy of the texts keeps while it is taken: the words of each place, the distinct texts
// by a hash of their words, the word known by each code.
struct cs_searcher::Copy
{
    std::vector<std::vector<uint32_t>> placeIds;
    std::vector<std::vector<char>> placePlain;
    // Runs parallel to m_words and names the place whose vectors hold those words. copyTexts()
    // needs it to turn an offset within a place into one within the joined arrays.
    std::vector<size_t> wordsPlace;
    std::unordered_multimap<uint64_t, int32_t> wordsByHash;
    // One slot for each value a cs_char can take, -1 while no word with that code has been seen.
    std::vector<int32_t> wordOfCode = std::vector<int32_t>(size_t(1) << (8 * sizeof(cs_char)), -1);
};

// The list must not be null, as rebuild() reads it at once. With listFixed set, find() does not
// compare generations, so the caller vouches that the list stays as it is.
cs_searcher::cs_searcher(cs_list *list, bool listFixed)
    : m_list(list)
    , m_listFixed(listFixed)
{
    assert(list != nullptr && "list!=NULL");
    rebuild();
}

// The copy comes first because the key tables hold indexes into it. The last search is dropped for
// the same reason: m_lastFound holds entry numbers of the old copy. The keypad table is only reset
// here and gets built by the first keypad search that needs it.
void cs_searcher::rebuild()
{
    m_generation = generation();
    copyTexts();
    for (FirstKeys &keys : m_firstKeys)
        keys = FirstKeys {};
    buildFirstKeys(m_firstKeys[Pinyin], CS_MODE_PINYIN);
    m_lastText.clear();
    m_lastMode = -1;
    m_lastFound.clear();
    m_matches.clear();
}

// Gathers words by place, meaning the position of a text within its item, and then joins the
// places. The first texts of all items thus lie together in memory, then the second ones, and so
// on.
void cs_searcher::copyTexts()
{
    m_entries.clear();
    m_texts.clear();
    m_words.clear();
    m_wordTable.clear();
    Copy copy;
    m_entries.reserve(size_t(m_list->count));
    for (cs_item *item = m_list->head; item; item = item->next) {
        Entry entry { item, 0, 0, int32_t(m_texts.size()), 0, item->id };
        size_t place = 0;
        for (const cs_info_item *cii = item->head; cii; cii = cii->next, ++place) {
            entry.letters |= cii->letters;
            entry.codes |= cii->codes;
            ++entry.textCount;
            // All pair bits are set to begin with, so a text with readings passes the pair test in
            // weigh(). Texts of plain words get their real bits further down.
            m_texts.push_back({ cii->letters, cii->codes, ~uint64_t(0), wordsOf(copy, cii, place) });
        }
        m_entries.push_back(entry);
    }
    // The places one after another.
    std::vector<size_t> placeStart(copy.placeIds.size() + 1, 0);
    // Running sums: places of 5 and 3 words start at 0 and 5, and the last element holds the
    // total, 8. That extra element also keeps back() valid for an empty list.
    for (size_t place = 0; place < copy.placeIds.size(); ++place)
        placeStart[place + 1] = placeStart[place] + copy.placeIds[place].size();
    m_wordIds.resize(placeStart.back());
    m_plainBytes.resize(placeStart.back());
    for (size_t place = 0; place < copy.placeIds.size(); ++place) {
        const auto at = long(placeStart[place]);
        std::copy(copy.placeIds[place].begin(), copy.placeIds[place].end(), m_wordIds.begin() + at);
        std::copy(copy.placePlain[place].begin(), copy.placePlain[place].end(), m_plainBytes.begin() + at);
    }
    // Until here the offsets count from the start of their place. Words at 2 in a place that
    // starts at 5 now begin at 7. wordsOf() compares by the old offsets, so it must not run after
    // this.
    for (size_t w = 0; w < m_words.size(); ++w)
        m_words[w].first += int32_t(placeStart[copy.wordsPlace[w]]);
    for (Text &text : m_texts) {
        const Words &words = m_words[size_t(text.words)];
        if (!words.plain)
            continue;
        // Only neighbours count: the plain bytes 1, 3, 8 set the bits for 1-3 and 3-8. weigh() can
        // then skip a text that lacks a pair of the search.
        text.pairs = 0;
        const char *plain = m_plainBytes.data() + words.first;
        for (uint32_t j = 1; j < words.count; ++j)
            text.pairs |= pairBit(plain[j - 1], plain[j]);
    }
    // Stamps and search number both start at 0, and startSearch() moves to 1 before anything is
    // weighed, so no remembered weight looks current.
    m_wordsWeight.assign(m_words.size(), 0);
    m_wordsStamp.assign(m_words.size(), 0);
    m_search = 0;
}

// Gives the index in m_words for the words of one text, reusing an earlier index when the same
// words already stand in the same place. Reuse stops at the place because both ranges are read
// from that place's vector.
int32_t cs_searcher::wordsOf(Copy &copy, const cs_info_item *cii, size_t place)
{
    if (place == copy.placeIds.size()) {
        copy.placeIds.emplace_back();
        copy.placePlain.emplace_back();
    }
    std::vector<uint32_t> &ids = copy.placeIds[place];
    std::vector<char> &plainBytes = copy.placePlain[place];
    // The words go to the end of their place, and come off again if the same words are there.
    const size_t first = ids.size();
    bool plain = true;
    uint64_t hash = 0xcbf29ce484222325ull ^ place;
    for (int i = 0; i < cii->words_count; ++i) {
        const WordCode &word = cii->words[i];
        ids.push_back(wordIdOf(copy, word));
        plainBytes.push_back(plainByte(word));
        plain = plain && word.count <= 0;
        hash = (hash ^ ids.back()) * 0x100000001b3ull;
    }
    const auto count = size_t(cii->words_count);
    // The hash only picks candidates. Place, count and the ids themselves decide, so a collision
    // cannot join different texts.
    const auto [from, to] = copy.wordsByHash.equal_range(hash);
    for (auto known = from; known != to; ++known) {
        Words &words = m_words[size_t(known->second)];
        if (copy.wordsPlace[size_t(known->second)] == place && words.count == count
            && std::equal(ids.begin() + long(first), ids.end(), ids.begin() + words.first)) {
            ids.resize(first);
            plainBytes.resize(first);
            // From the second holder on, the weight is worth remembering: weighWords() keeps it
            // for shared words only.
            words.shared = 1;
            return known->second;
        }
    }
    m_words.push_back({ int32_t(first), uint32_t(count), plain ? 1u : 0u, 0u });
    copy.wordsPlace.push_back(place);
    copy.wordsByHash.emplace(hash, int32_t(m_words.size() - 1));
    return int32_t(m_words.size() - 1);
}

// An id is an index into m_wordTable. The first word seen with a code takes the slot for it. A
// later word with that code but another count or other readings gets a new id each time it occurs,
// so texts containing it are not shared.
uint32_t cs_searcher::wordIdOf(Copy &copy, const WordCode &word)
{
    // Words made from their code (as cii_create makes them) are known by it.
    int32_t &known = copy.wordOfCode[word.code];
    if (known >= 0 && sameWord(m_wordTable[size_t(known)], word))
        return uint32_t(known);
    m_wordTable.push_back(word);
    if (known < 0)
        known = int32_t(m_wordTable.size() - 1);
    return uint32_t(m_wordTable.size() - 1);
}

// Works up from words to distinct texts to entries, so that a key is compared with a word of the
// table once, however many texts use that word.
void cs_searcher::buildFirstKeys(FirstKeys &keys, int mode)
{
    // The keys each word matches as a one-byte text.
    std::vector<uint64_t> keysOfWord(m_wordTable.size(), 0);
    for (size_t w = 0; w < m_wordTable.size(); ++w) {
        for (int key = 0; key < KeyCount; ++key) {
            const char text[] = { keyByte(key), '\0' };
            // keyOf() leaves out the keys a mode does not have, so letters set no bits in keypad
            // mode.
            if (keyOf(text[0], mode) >= 0 && compareWord(text, m_wordTable[w], mode) != 0)
                keysOfWord[w] |= uint64_t(1) << key;
        }
    }
    // A one-byte text weighs a text by the first word it matches (see weighSpelled): that word
    // for each key, for each distinct text.
    std::vector<uint64_t> keysOfWords(m_words.size(), 0);
    std::vector<uint8_t> firstWordOfWords(m_words.size() * KeyCount, NoWord);
    for (size_t w = 0; w < m_words.size(); ++w) {
        const int count = std::min(int(m_words[w].count), WeighedWords);
        uint64_t &seen = keysOfWords[w];
        for (int j = 0; j < count; ++j) {
            // Keys seen earlier in the text are masked out, which keeps the first word for each: a
            // key that matches words 1 and 4 is stored with 1.
            const uint64_t fresh = keysOfWord[m_wordIds[size_t(m_words[w].first + j)]] & ~seen;
            forEachBit(fresh, [&](int key) { firstWordOfWords[w * KeyCount + size_t(key)] = uint8_t(j); });
            seen |= fresh;
        }
    }
    for (int index = 0; index < int(m_entries.size()); ++index) {
        const Entry &entry = m_entries[size_t(index)];
        const Text *texts = m_texts.data() + entry.firstText;
        uint64_t anyText = 0;
        for (int t = 0; t < entry.textCount; ++t)
            anyText |= keysOfWords[size_t(texts[t].words)];
        // Each text of the entry adds a byte, NoWord included, so that readers can step through
        // textWords by textCount. An entry whose first text matches at word 3 and whose second
        // does not match adds 3 and 0xFF, with 3 as its first word. At least one text matched, so
        // that first word is never NoWord.
        forEachBit(anyText, [&](int key) {
            KeyMatches &matches = keys.byKey[size_t(key)];
            uint8_t first = NoWord;
            for (int t = 0; t < entry.textCount; ++t) {
                const uint8_t word = firstWordOfWords[size_t(texts[t].words) * KeyCount + size_t(key)];
                matches.textWords.push_back(word);
                first = std::min(first, word);
            }
            matches.entries.push_back(index);
            matches.firstWords.push_back(first);
        });
    }
    keys.built = true;
}

// Null means that no table applies: an empty text, character mode, or a first byte that is no key
// in this mode. Unless it can narrow the last result, find() then falls back to weighAll().
const cs_searcher::KeyMatches *cs_searcher::firstKeyMatches(const std::string &text, int mode)
{
    if (text.empty() || mode == CS_MODE_CHARACTER)
        return nullptr;
    const int key = keyOf(text[0], mode);
    if (key < 0)
        return nullptr;
    FirstKeys &keys = m_firstKeys[mode == CS_MODE_PINYIN ? Pinyin : Keypad];
    if (!keys.built)
        buildFirstKeys(keys, mode);
    return &keys.byKey[size_t(key)];
}

// before(t) tells what is known of text t: 0 that it cannot match, Unweighed that nothing is known
// of where, and a positive value its weight for the text searched before. Found entries are added
// in the order of the calls, which must be list order for ranking and later narrowing.
template <typename Before>
void cs_searcher::weigh(int index, Before before, const Query &query, const void *search, int mode)
{
    const Entry &entry = m_entries[size_t(index)];
    if (!query.admits(entry.letters, entry.codes))
        return;
    const Text *texts = m_texts.data() + entry.firstText;
    int64_t *weights = m_weights.data() + m_weightsUsed;
    int64_t max = 0;
    for (int t = 0; t < entry.textCount; ++t) {
        int64_t weight = 0;
        const int64_t weightBefore = before(t);
        // The mask tests come before the word comparison because they are cheap. The last one asks
        // that all pairs of the search occur in the text; m_textPairs is 0 outside pinyin mode,
        // which lets any text through.
        if (weightBefore != 0 && query.admits(texts[t].letters, texts[t].codes)
            && (texts[t].pairs & m_textPairs) == m_textPairs)
            weight = weighText(texts[t].words, weightBefore, search, mode);
        weights[t] = weight;
        max = std::max(max, weight);
    }
    // m_weightsUsed has not moved yet, so the next entry writes over these zeros.
    if (max == 0)
        return;
    m_found[m_foundCount++] = { index, max, m_weightsUsed };
    m_weightsUsed += size_t(entry.textCount);
}

int64_t cs_searcher::weighText(int32_t words, int64_t before, const void *search, int mode)
{
    // Most texts without readings (phones) are of their contact alone: weighed here at once, from
    // where the text searched before stood first when it was known.
    const Words &held = m_words[size_t(words)];
    if (!held.plain || held.shared || mode != CS_MODE_PINYIN)
        return weighWords(words, search, mode);
    const char *plain = m_plainBytes.data() + held.first;
    const auto *text = static_cast<const char *>(search);
    if (before > 0 && m_narrowedLength > 0) {
        // Word 0 has bit 62, so the highest set bit gives the first word matched. For before = 1
        // << 60 there are 3 leading zeros, and 62 - (63 - 3) = 2.
        const int at = 62 - (63 - __builtin_clzll(uint64_t(before)));
        return weighPlainAfter(plain, int(held.count), text, int(m_textLength), at, int(m_narrowedLength));
    }
    return weighPlain(plain, int(held.count), text, int(m_textLength));
}

// Both sizes are upper bounds. weigh() writes by index without checking for room, so they must
// cover all entries and texts it may be given.
void cs_searcher::startWeighing(size_t entries, size_t texts)
{
    startSearch();
    m_weights.resize(texts);
    m_found.resize(entries);
    m_weightsUsed = 0;
    m_foundCount = 0;
}

// The arrays get their final size before rank() takes pointers into m_weights.
void cs_searcher::endWeighing()
{
    m_weights.resize(m_weightsUsed);
    m_found.resize(m_foundCount);
    rank();
}

const std::vector<cs_match> &cs_searcher::find(const void *search, int mode)
{
    assert(search != nullptr && "search!=NULL");
    if (!m_listFixed && m_generation != generation())
        rebuild();
    // Texts are compared as bytes. In character mode a cs_char may contain a zero byte, so the
    // length comes from u2slen() and not from the first zero byte.
    const std::string text = mode == CS_MODE_CHARACTER
        ? std::string(static_cast<const char *>(search), sizeof(cs_char) * size_t(u2slen(static_cast<const cs_char *>(search))))
        : std::string(static_cast<const char *>(search));
    if (mode == m_lastMode && text == m_lastText)
        return m_matches;
    m_textLength = text.size();
    // Typing "zha" after "zh" in the same mode narrows, with m_narrowedLength 2. Deleting a letter
    // or changing the mode does not. An empty last text is ruled out because it found nothing,
    // though any text begins with it.
    const bool narrows
        = mode == m_lastMode && !m_lastText.empty() && text.compare(0, m_lastText.size(), m_lastText) == 0;
    m_narrowedLength = narrows ? m_lastText.size() : 0;
    m_textPairs = 0;
    for (size_t i = 1; mode == CS_MODE_PINYIN && i < text.size(); ++i)
        m_textPairs |= pairBit(text[i - 1], text[i]);
    const KeyMatches *keyed = narrows ? nullptr : firstKeyMatches(text, mode);
    if (narrows)
        narrow(search, mode);
    else if (keyed && text.size() == 1)
        lookUp(*keyed);
    else if (keyed)
        narrow(*keyed, search, mode);
    else
        weighAll(search, mode, text.empty());
    // Stored only now, as the choice of route above still needed the previous text and mode.
    m_lastText = text;
    m_lastMode = mode;
    return m_matches;
}

void cs_searcher::weighAll(const void *search, int mode, bool empty)
{
    const Query query(search, mode);
    // An empty text finds nothing, yet it still passes through the start and end steps, which
    // clear the matches of the search before.
    startWeighing(empty ? 0 : m_entries.size(), empty ? 0 : m_texts.size());
    for (int index = 0; !empty && index < int(m_entries.size()); ++index)
        weigh(index, [](int) { return Unweighed; }, query, search, mode);
    endWeighing();
}

void cs_searcher::narrow(const void *search, int mode)
{
    // Only the texts that matched the text before can match this one.
    const Query query(search, mode);
    // The offsets in m_lastFound refer to the old weights. The swap keeps those readable while
    // m_weights is written anew, and their number bounds the new ones.
    m_lastWeights.swap(m_weights);
    startWeighing(m_lastFound.size(), m_lastWeights.size());
    for (const Found &found : m_lastFound) {
        const int64_t *before = m_lastWeights.data() + found.firstWeight;
        weigh(found.entry, [before](int t) { return before[t]; }, query, search, mode);
    }
    endWeighing();
}

void cs_searcher::narrow(const KeyMatches &keyed, const void *search, int mode)
{
    // As from the search of the first key alone.
    const Query query(search, mode);
    startWeighing(keyed.entries.size(), keyed.textWords.size());
    size_t textWord = 0;
    for (const int32_t index : keyed.entries) {
        const uint8_t *words = keyed.textWords.data() + textWord;
        // The table knows that a text matches the first key but gives no weight for it, and
        // m_narrowedLength is 0 on this route. Matching texts are therefore weighed from their
        // start, the others skipped.
        weigh(index, [words](int t) { return words[t] != NoWord ? Unweighed : 0; }, query, search, mode);
        // Moves on even when weigh() rejects the entry, or the following entries would read the
        // wrong bytes.
        textWord += size_t(m_entries[size_t(index)].textCount);
    }
    endWeighing();
}

void cs_searcher::lookUp(const KeyMatches &keyed)
{
    // The weight falls as the first word matched moves on: a count per word places the matches,
    // each word's in list order.
    std::array<size_t, WeighedWords + 1> starts {};
    // Counts go one slot up, so the sums turn them into starting positions. First words 0, 2, 0
    // give starts of 0 for word 0 and 2 for word 2, and the three matches land at 0, 2 and 1.
    for (const uint8_t first : keyed.firstWords)
        ++starts[size_t(first) + 1];
    for (size_t word = 1; word < starts.size(); ++word)
        starts[word] += starts[word - 1];
    const size_t count = keyed.entries.size();
    m_matches.resize(count);
    // Sized before the loop, because the matches keep pointers into this array.
    m_weights.resize(keyed.textWords.size());
    m_lastFound.resize(count);
    const std::array<int64_t, 256> &bits = wordBits();
    const uint8_t *textWords = keyed.textWords.data();
    int64_t *weights = m_weights.data();
    size_t textWord = 0;
    for (size_t n = 0; n < count; ++n) {
        const Entry &entry = m_entries[size_t(keyed.entries[n])];
        const size_t texts = size_t(entry.textCount);
        for (size_t t = 0; t < texts; ++t)
            weights[textWord + t] = bits[textWords[textWord + t]];
        const uint8_t first = keyed.firstWords[n];
        // Stays in list order, unlike m_matches, so that a longer text can narrow from here just
        // as after a full weighing.
        m_lastFound[n] = { keyed.entries[n], bits[first], textWord };
        m_matches[starts[first]++] = { entry.item, bits[first], weights + textWord, entry.id };
        textWord += texts;
    }
}

int64_t cs_searcher::weighWords(int32_t index, const void *search, int mode)
{
    // Texts of the same words weigh the same.
    const Words &words = m_words[size_t(index)];
    // The stamp tells whether the remembered weight belongs to this search. Words that only one
    // text holds skip both this test and the storing below.
    if (words.shared && m_wordsStamp[size_t(index)] == m_search)
        return m_wordsWeight[size_t(index)];
    const int count = int(words.count);
    const uint32_t *ids = m_wordIds.data() + words.first;
    const WordCode *table = m_wordTable.data();
    int64_t weight = 0;
    if (mode == CS_MODE_CHARACTER) {
        const auto wordAt = [ids, table](int j) -> const WordCode & { return table[ids[j]]; };
        weight = weighCharacters(wordAt, count, static_cast<const cs_char *>(search));
    } else if (words.plain && mode == CS_MODE_PINYIN) {
        weight = weighPlain(m_plainBytes.data() + words.first, count, static_cast<const char *>(search), int(m_textLength));
    } else if (words.plain) {
        const char *plain = m_plainBytes.data() + words.first;
        const auto compareAt = [plain, mode](const char *rest, int j) { return comparePlain(rest, plain[j], mode); };
        weight = weighSpelled(compareAt, count, static_cast<const char *>(search));
    } else {
        const auto compareAt
            = [ids, table, mode](const char *rest, int j) { return compareWord(rest, table[ids[j]], mode); };
        weight = weighSpelled(compareAt, count, static_cast<const char *>(search));
    }
    if (words.shared) {
        m_wordsStamp[size_t(index)] = m_search;
        m_wordsWeight[size_t(index)] = weight;
    }
    return weight;
}

void cs_searcher::startSearch()
{
    // When the counter wraps to 0, old stamps could equal a new search number. They are all
    // cleared and counting restarts at 1, which leaves 0 for "not weighed".
    if (++m_search == 0) {
        std::fill(m_wordsStamp.begin(), m_wordsStamp.end(), 0);
        m_search = 1;
    }
}

// Takes a pointer into m_weights, so it may be called only once that array has its final size.
cs_match cs_searcher::matchOf(const Found &found) const
{
    const Entry &entry = m_entries[size_t(found.entry)];
    return { entry.item, found.weight, m_weights.data() + found.firstWeight, entry.id };
}

void cs_searcher::rank()
{
    m_matches.resize(m_found.size());
    // On false m_found is still complete and in the order found, and the loop below writes every
    // match again.
    if (!rankByFewWeights()) {
        // Falling weight, equal weights in list order (the order found), which the next search
        // reads the matches in.
        m_lastFound.assign(m_found.begin(), m_found.end());
        std::stable_sort(
            m_found.begin(), m_found.end(), [](const Found &a, const Found &b) { return a.weight > b.weight; });
        for (size_t n = 0; n < m_found.size(); ++n)
            m_matches[n] = matchOf(m_found[n]);
        return;
    }
    // Ranking by counts leaves m_found in the order found, so a swap is enough and no copy is
    // needed.
    m_lastFound.swap(m_found);
}

bool cs_searcher::rankByFewWeights()
{
    // A weight is the set of words matched, and one text matches few sets: a count per weight
    // places the matches, each weight's in the order found. Past MostWeights, a sort does.
    constexpr size_t Slots = 256;
    constexpr size_t MostWeights = 64;
    std::array<int64_t, Slots> slotWeight;
    std::array<int16_t, Slots> slotBucket;
    slotBucket.fill(-1);
    std::array<int64_t, MostWeights> bucketWeight;
    std::array<size_t, MostWeights> bucketStart {};
    size_t buckets = 0;
    m_bucketOf.resize(m_found.size());
    // Zero can stand for "none yet" because weigh() adds no entry of weight zero. The first entry
    // thus always looks up its bucket, while runs of equal weights skip the lookup.
    int64_t lastWeight = 0;
    uint8_t lastBucket = 0;
    for (size_t n = 0; n < m_found.size(); ++n) {
        const int64_t weight = m_found[n].weight;
        if (weight != lastWeight) {
            // The top 8 bits of the product pick one of the 256 slots. At most 64 are ever taken,
            // so the probing always reaches the weight's own slot or a free one.
            size_t slot = size_t((uint64_t(weight) * 0x9E3779B97F4A7C15ull) >> 56);
            while (slotBucket[slot] >= 0 && slotWeight[slot] != weight)
                slot = (slot + 1) % Slots;
            if (slotBucket[slot] < 0) {
                if (buckets == MostWeights)
                    return false;
                slotWeight[slot] = weight;
                slotBucket[slot] = int16_t(buckets);
                bucketWeight[buckets++] = weight;
            }
            lastWeight = weight;
            lastBucket = uint8_t(slotBucket[slot]);
        }
        ++bucketStart[lastBucket];
        m_bucketOf[n] = lastBucket;
    }
    if (buckets == 1) {
        for (size_t n = 0; n < m_found.size(); ++n)
            m_matches[n] = matchOf(m_found[n]);
        return true;
    }
    std::array<uint8_t, MostWeights> byWeight;
    for (size_t b = 0; b < buckets; ++b)
        byWeight[b] = uint8_t(b);
    std::sort(byWeight.begin(), byWeight.begin() + buckets,
        [&](uint8_t a, uint8_t b) { return bucketWeight[a] > bucketWeight[b]; });
    size_t start = 0;
    // Turns counts into starting positions, heaviest first: counts of 2 and 3 become starts of 0
    // and 2.
    for (size_t b = 0; b < buckets; ++b)
        start += std::exchange(bucketStart[byWeight[b]], start);
    // Each bucket's start moves on by one per match, which keeps equal weights in the order found,
    // as the stable sort would.
    for (size_t n = 0; n < m_found.size(); ++n)
        m_matches[bucketStart[m_bucketOf[n]]++] = matchOf(m_found[n]);
    return true;
}
