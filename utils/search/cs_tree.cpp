/*
 * Turns UTF-16 text into words with pinyin readings, gathers texts into items and items into
 * linked lists, and ranks a list against a search. A text passes from cii_create to ci_add, and
 * its item to cl_add; freeing an owner frees what it holds. search() builds one Query, passes over
 * texts whose masks rule them out, weighs the others and returns copies by falling weight.
 * Weighing writes to the list's own items, so searches of one list must not overlap. Adding and
 * removing raise a shared counter that shows a searcher its copy is stale. Spelling trees borrow
 * the items' words.
 */
#include "cs_tree.h"

#include "cs_tree_p.h"
#include "pinyincode.h"
#include "pinyintables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

using namespace cs_detail;

namespace {

constexpr cs_char HanFirst = 0x4E00;
constexpr cs_char HanLast = 0x9FFF;
// The most readings taken for one character; cl_print sizes its buffer by it too.
constexpr int MultiReadings = 4;

// Syllable n at position n: the reading list of a character with one reading. Made when the
// program is built, so that threads read it without setting it up.
constexpr std::array<int32_t, PinYinCodeCount> syllableNumbers()
{
    std::array<int32_t, PinYinCodeCount> numbers {};
    for (int n = 0; n < PinYinCodeCount; ++n)
        numbers[size_t(n)] = n;
    return numbers;
}
// A word with one reading points at one element here, so it has a list of readings like a word
// with several, and nothing has to be allocated or freed.
constexpr std::array<int32_t, PinYinCodeCount> PinYinNum = syllableNumbers();

bool hasReading(const WordCode &word)
{
    // The casts turn a negative syllable into a huge number, so one comparison checks both ends of
    // the range before the syllable indexes a table.
    return word.count > 0 && unsigned(word.readings[0]) < unsigned(PinYinCodeCount);
}

// Orders items by their texts in turn; the first difference decides. If one item runs out of texts
// first, it sorts first: an item with texts x, y comes after an item with x alone.
int cmpItems(const cs_item *a, const cs_item *b)
{
    const cs_info_item *x = a->head;
    const cs_info_item *y = b->head;
    for (; x && y; x = x->next, y = y->next) {
        const int result = cii_cmp(x, y);
        if (result != 0)
            return result;
    }
    if (x)
        return 1;
    return y ? -1 : 0;
}

// Links an item behind the given one, or at the head if that is null. It trusts the caller with
// the position: it neither compares items nor touches the ordered flag.
void linkAfter(cs_list *list, cs_item *before, cs_item *item)
{
    if (before) {
        item->next = before->next;
        before->next = item;
    } else {
        item->next = list->head;
        list->head = item;
    }
    // No successor means the item is the new last one; cl_add's shortcut and the appending loops
    // rely on tail being right.
    if (!item->next)
        list->tail = item;
    ++list->count;
}

// Drops the links without freeing the items, so a caller that owns them must free them first. An
// empty list counts as ordered, which opens cl_add's shortcut again.
void resetList(cs_list *list)
{
    list->count = 0;
    list->head = nullptr;
    list->tail = nullptr;
    list->ordered = true;
}

// An item that no search has matched has no best text and counts as 0.
int64_t bestWeight(const cs_item *item)
{
    return item->best ? item->best->weight : 0;
}

// Counts the changes of items and lists; a searcher's copy holds while it stays.
std::atomic<uint64_t> Generation { 1 };

void changed()
{
    // Relaxed order is enough for a counter that is compared for equality, but it publishes
    // nothing: threads that share the items themselves need their own synchronisation.
    Generation.fetch_add(1, std::memory_order_relaxed);
}

// Sums up the words as bit sets that Query::admits tests. It must run after the words are filled
// in; a text whose words changed later would be ruled out by stale masks.
void setMasks(cs_info_item *cii)
{
    cii->letters = 0;
    cii->codes = 0;
    for (int i = 0; i < cii->words_count; ++i) {
        const WordCode &word = cii->words[i];
        cii->codes |= codeBit(word.code);
        if (word.count <= 0) {
            // A word without a reading stands for its low byte, capitals folded: code 0x41 sets
            // the bit of 'a'. A word with readings adds the letters of all of them, and not its
            // own code.
            char c = char(word.code & 0xFF);
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            cii->letters |= letterBit(static_cast<unsigned char>(c));
            continue;
        }
        for (int r = 0; r < word.count; ++r) {
            for (const char *c = get_pinyin(word.readings[r]); c && *c; ++c)
                cii->letters |= letterBit(static_cast<unsigned char>(*c));
        }
    }
}

// ci_get_weight with the texts the query rules out weighed 0 without a look at their words.
int64_t weighItem(cs_item *item, const void *search, int mode, const Query &query)
{
    // Forgets the text that won the last search, so an item that matches nothing now ends with no
    // best text.
    item->best = nullptr;
    int64_t max = 0;
    for (cs_info_item *cii = item->head; cii; cii = cii->next) {
        int64_t weight = 0;
        // A text that is passed over still gets weight 0, or it would go on showing the weight of
        // an earlier search.
        if (!query.admits(cii->letters, cii->codes))
            cii->weight = 0;
        else if (mode == CS_MODE_CHARACTER)
            weight = cii_get_weight_unicode(cii, static_cast<const cs_char *>(search));
        else
            weight = cii_get_weight2(cii, static_cast<const char *>(search), mode);
        // Strictly greater, so of texts with equal weight the first stays best, and a weight of 0
        // never makes a text best.
        if (weight > max) {
            max = weight;
            item->best = cii;
        }
    }
    return max;
}

void sortByWeight(std::vector<cs_item *> &items)
{
    // Falling weight, equal weights in list order: what inserting each by weight gives.
    std::stable_sort(items.begin(), items.end(),
        [](const cs_item *a, const cs_item *b) { return bestWeight(a) > bestWeight(b); });
}

} // namespace

uint64_t cs_detail::generation()
{
    return Generation.load(std::memory_order_relaxed);
}

// Gathers what a text must hold to be worth weighing. The mode decides how the search is read:
// zero-terminated UTF-16 units for characters, zero-terminated bytes otherwise. Any mode other
// than character and pinyin is taken as keypad.
cs_detail::Query::Query(const void *search, int mode)
{
    if (mode == CS_MODE_CHARACTER) {
        for (const cs_char *unit = static_cast<const cs_char *>(search); *unit; ++unit)
            m_codes |= codeBit(*unit);
        return;
    }
    for (const char *c = static_cast<const char *>(search); *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (mode == CS_MODE_PINYIN)
            m_letters |= letterBit(byte);
        else
            addKeypadByte(byte);
    }
}

// A keypad byte can be met by the byte itself or by any letter on that key, so it gives a set of
// alternatives instead of one required letter.
void cs_detail::Query::addKeypadByte(unsigned char byte)
{
    uint64_t anyOf = letterBit(byte);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (convert_pychar_to_number(letter) == char(byte))
            anyOf |= letterBit(static_cast<unsigned char>(letter));
    }
    // A repeated key asks for nothing new: "22" leaves one set, which keeps the test of each text
    // short.
    if (std::find(m_anyOf.begin(), m_anyOf.end(), anyOf) == m_anyOf.end())
        m_anyOf.push_back(anyOf);
}

// Characters and conversion.

int hasHanZi(const cs_char *text)
{
    // Besides the Han range, units above 0xFEFF count too, so fullwidth forms such as U+FF21 also
    // give 1. Null and empty text give 0.
    for (; text && *text; ++text) {
        if ((*text >= HanFirst && *text <= HanLast) || *text > 0xFEFF)
            return 1;
    }
    return 0;
}

// Counts UTF-16 units, not characters: a surrogate pair counts as 2. Null counts as 0.
int u2slen(const cs_char *text)
{
    int length = 0;
    while (text && text[length])
        ++length;
    return length;
}

// The target needs room for the text and its closing zero. With a null source it is left as it
// was, without even a terminator.
void u2scpy(cs_char *dst, const cs_char *src)
{
    if (!src)
        return;
    while ((*dst++ = *src++) != 0) {
    }
}

// Compares by unit value, with null equal to the empty text. The closing zero takes part, so a
// text sorts after its own beginning.
int u2scmp(const cs_char *a, const cs_char *b)
{
    static const cs_char empty = 0;
    a = a ? a : &empty;
    b = b ? b : &empty;
    for (; *a && *a == *b; ++a, ++b) {
    }
    if (*a == *b)
        return 0;
    return *a > *b ? 1 : -1;
}

void convert_init()
{
    // The reading tables are complete when the program is loaded.
}

// Binary search, which needs the rows of multi_pinyin in rising order of their first column. A
// miss gives the complement of the place where the code would go, so it is negative even for place
// 0 (~0 is -1); callers test for >= 0.
int FindIndexInMultiPYin(uint32_t code)
{
    int low = 0;
    int high = multi_pinyin_count - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const uint32_t found = uint32_t(multi_pinyin[middle][0]);
        if (found == code)
            return middle;
        if (found < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return ~low;
}

// Fills in one word and returns 1 whatever the unit. The readings point into static tables, so
// words can be copied byte by byte and own nothing. A count of 0 marks a word that is matched by
// its code.
int Word2Code(cs_char unit, WordCode *out)
{
    assert(out != nullptr && "out!=NULL");
    out->code = unit;
    out->count = 0;
    out->readings = nullptr;
    // Fullwidth capitals become plain small letters: U+FF21 gives 0x21 + 0x40 = 0x61, 'a', and
    // U+FF3A gives 'z'. They take no readings.
    if ((unit >> 8) == 0xFF && (unit & 0xFF) >= 0x21) {
        out->code = cs_char((unit & 0xFF) + 0x40);
        return 1;
    }
    if (unit < HanFirst || unit > HanLast)
        return 1;
    // The range check above keeps this index inside the table. Entries count from 1, and 0 or less
    // means no reading is known.
    const int value = PyCodeIndex[unit - HanFirst];
    if (value <= 0)
        return 1;
    const int found = FindIndexInMultiPYin(unit);
    if (found >= 0) {
        const int *readings = &multi_pinyin[found][1];
        int count = 0;
        // A row may hold fewer than four readings; the first number outside the syllable range
        // ends it.
        while (count < MultiReadings && readings[count] >= 1 && readings[count] < PinYinCodeCount)
            ++count;
        out->readings = readings;
        out->count = count;
    } else {
        // The table's 1 is syllable 0, hence the step down: a value of 5 points at the element
        // that holds 4.
        out->readings = &PinYinNum[size_t(value - 1)];
        out->count = 1;
    }
    return 1;
}

// Has no limit of its own, unlike cii_create: out needs room for u2slen(text) words.
int convert_unicode_to_pinyin(const cs_char *text, WordCode *out)
{
    const int length = u2slen(text);
    for (int i = 0; i < length; ++i)
        Word2Code(text[i], &out[i]);
    return length;
}

const char *get_pinyin(int syllable)
{
    return spellingOf(syllable);
}

char convert_pychar_to_number(char c)
{
    return keypadDigit(c);
}

// Writes one digit for each letter and a closing zero, so the buffer needs one byte more than the
// spelling's length.
int convert_pinyin_to_number(const char *spelling, char *buffer)
{
    int length = 0;
    for (; spelling[length]; ++length)
        buffer[length] = convert_pychar_to_number(spelling[length]);
    buffer[length] = '\0';
    return length;
}

// Words without a reading sort before words with one, by code among themselves. Words with
// readings compare by the spelling of their first reading alone, so two different characters that
// share it compare equal; a result of 0 does not mean the same character.
int word_cmp(const WordCode *a, const WordCode *b)
{
    const bool left = hasReading(*a);
    const bool right = hasReading(*b);
    if (left && right)
        return std::strcmp(PinYinCode[a->readings[0]], PinYinCode[b->readings[0]]);
    if (left)
        return 1;
    if (right)
        return -1;
    return int(a->code) - int(b->code);
}

int compare(const char *text, const WordCode *word, int mode)
{
    return compareWord(text, *word, mode);
}

// Info items.

// An info item and its words in one block, so that a search's copies cost one allocation each.
static cs_info_item *newInfoItem(int words)
{
    // The words lie directly behind the struct and are raw memory here: the caller has to fill all
    // of them before anything reads them.
    void *block = ::operator new(sizeof(cs_info_item) + sizeof(WordCode) * size_t(words));
    auto *cii = new (block) cs_info_item {};
    cii->words_count = words;
    cii->words = words > 0 ? reinterpret_cast<WordCode *>(cii + 1) : nullptr;
    return cii;
}

// Cuts the text at CS_MAX_WORDS units. A null or empty text gives an item with no words.
cs_info_item *cii_create(const cs_char *text)
{
    int length = u2slen(text);
    if (length > CS_MAX_WORDS)
        length = CS_MAX_WORDS;
    cs_info_item *cii = newInfoItem(length);
    for (int i = 0; i < length; ++i)
        Word2Code(text[i], &cii->words[i]);
    setMasks(cii);
    return cii;
}

void cii_free(cs_info_item *cii)
{
    if (!cii)
        return;
    // The struct was built in place in a raw block, so its destructor is called by hand and the
    // block, words included, is released once. The text must already be out of its item, as
    // nothing is unlinked here.
    cii->~cs_info_item();
    ::operator delete(cii);
}

cs_info_item *cii_copy(const cs_info_item *cii)
{
    assert(cii != nullptr && "cii!=NULL");
    cs_info_item *copy = newInfoItem(cii->words_count);
    copy->weight = cii->weight;
    copy->letters = cii->letters;
    copy->codes = cii->codes;
    // The copied words share the readings of the original, which is fine because those are static
    // tables. The masks are copied above rather than worked out again, as they depend on the words
    // alone.
    if (cii->words_count > 0)
        std::memcpy(copy->words, cii->words, sizeof(WordCode) * size_t(cii->words_count));
    return copy;
}

// Word by word, then by length: a text that is the beginning of another sorts before it.
int cii_cmp(const cs_info_item *cii1, const cs_info_item *cii2)
{
    assert(cii1 != nullptr && "cii1!=NULL");
    assert(cii2 != nullptr && "cii2!=NULL");
    const int shorter = cii1->words_count < cii2->words_count ? cii1->words_count : cii2->words_count;
    for (int i = 0; i < shorter; ++i) {
        const int result = word_cmp(&cii1->words[i], &cii2->words[i]);
        if (result != 0)
            return result;
    }
    if (cii1->words_count == cii2->words_count)
        return 0;
    return cii1->words_count > cii2->words_count ? 1 : -1;
}

// The buffer needs words_count + 1 units. It receives the codes as stored, so a text cut or
// converted when it was made does not come back in its first form.
int cii_get_string(const cs_info_item *cii, cs_char *buffer)
{
    assert(cii != nullptr && "cii!=NULL");
    for (int i = 0; i < cii->words_count; ++i)
        buffer[i] = cii->words[i].code;
    buffer[cii->words_count] = 0;
    return cii->words_count;
}

// The weight is returned and also kept in the text, where the next weighing overwrites it.
int64_t cii_get_weight2(cs_info_item *cii, const char *text, int mode)
{
    assert(cii != nullptr && "cii!=NULL");
    const WordCode *words = cii->words;
    const auto compareAt = [words, mode](const char *rest, int j) { return compareWord(rest, words[j], mode); };
    cii->weight = weighSpelled(compareAt, cii->words_count, text);
    return cii->weight;
}

// Writes the readings of all words, each followed by a bar: a word read "zhong" or "chong" gives
// "zhong|chong|". Words without a reading leave no trace. The caller provides enough room, as
// nothing is checked here.
int cii_get_pinyin(const cs_info_item *cii, char *buffer)
{
    assert(cii != nullptr && "cii!=NULL");
    int length = 0;
    for (int i = 0; i < cii->words_count; ++i) {
        for (int r = 0; r < cii->words[i].count; ++r) {
            const char *spelling = get_pinyin(cii->words[i].readings[r]);
            for (; spelling && *spelling; ++spelling)
                buffer[length++] = *spelling;
            buffer[length++] = '|';
        }
    }
    buffer[length] = '\0';
    return length;
}

int64_t cii_get_weight_unicode(cs_info_item *cii, const cs_char *search)
{
    assert(cii != nullptr && "cii!=NULL");
    const WordCode *words = cii->words;
    cii->weight = weighCharacters([words](int j) -> const WordCode & { return words[j]; }, cii->words_count, search);
    return cii->weight;
}

// Items.

cs_item *ci_create()
{
    return new cs_item {};
}

// For an item that holds no texts: the old links are overwritten, not freed. Use ci_remove_all to
// empty a filled one.
void ci_init(cs_item *item)
{
    assert(item != nullptr && "item!=NULL");
    changed();
    *item = cs_item {};
}

void ci_remove_all(cs_item *item)
{
    assert(item != nullptr && "item!=NULL");
    changed();
    for (cs_info_item *cii = item->head; cii;) {
        cs_info_item *next = cii->next;
        cii_free(cii);
        cii = next;
    }
    // The best text was one of those just freed, so its pointer has to go with them.
    item->head = item->tail = item->best = nullptr;
}

// Does not take the item out of a list; cl_remove unlinks first and then calls this.
void ci_free(cs_item *item)
{
    if (!item)
        return;
    ci_remove_all(item);
    delete item;
}

// The item takes the text over and will free it. The text's link is overwritten, so it must not
// belong to another item at the time.
int ci_add(cs_item *item, cs_info_item *info_item)
{
    assert(item != nullptr && "item!=NULL");
    assert(info_item != nullptr && "info_item!=NULL");
    changed();
    info_item->next = nullptr;
    if (item->tail)
        item->tail->next = info_item;
    else
        item->head = info_item;
    item->tail = info_item;
    return 0;
}

// Puts the new text in the old one's place and frees the old one. On CS_NOT_FOUND nothing was
// linked, and the new text still belongs to the caller.
int ci_modify(cs_item *item, cs_info_item *info_item, cs_info_item *new_info_item)
{
    assert(item != nullptr && "item!=NULL");
    assert(new_info_item != nullptr && "new_info_item!=NULL");
    changed();
    // Replacing a text by itself must stop here, or the loop would free the text it had just
    // linked.
    if (info_item == new_info_item)
        return 0;
    cs_info_item *before = nullptr;
    for (cs_info_item *cii = item->head; cii; before = cii, cii = cii->next) {
        if (cii != info_item)
            continue;
        new_info_item->next = cii->next;
        (before ? before->next : item->head) = new_info_item;
        if (item->tail == cii)
            item->tail = new_info_item;
        if (item->best == cii)
            item->best = nullptr;
        cii_free(cii);
        return 0;
    }
    return CS_NOT_FOUND;
}

int ci_remove(cs_item *item, cs_info_item *info_item)
{
    assert(item != nullptr && "item!=NULL");
    changed();
    cs_info_item *before = nullptr;
    for (cs_info_item *cii = item->head; cii; before = cii, cii = cii->next) {
        if (cii != info_item)
            continue;
        (before ? before->next : item->head) = cii->next;
        // If the last text goes, its predecessor becomes the tail; if it was the sole text, that
        // is null, like head.
        if (item->tail == cii)
            item->tail = before;
        if (item->best == cii)
            item->best = nullptr;
        cii_free(cii);
        return 0;
    }
    return CS_NOT_FOUND;
}

// Counts from 0. A negative n skips the loop and gives null, as does an n past the end.
cs_info_item *ci_get(const cs_item *item, int n)
{
    assert(item != nullptr && "item!=NULL");
    cs_info_item *cii = item->head;
    for (; cii && n > 0; --n)
        cii = cii->next;
    return n == 0 ? cii : nullptr;
}

int ci_cmp(const cs_item *item1, const cs_item *item2)
{
    assert(item1 != nullptr && "item1!=NULL");
    assert(item2 != nullptr && "item2!=NULL");
    return item1 == item2 ? 0 : cmpItems(item1, item2);
}

// Copies the texts too, so the copy can outlive the original. It is in no list yet. Each text goes
// through ci_add and so counts as a change.
cs_item *ci_copy(const cs_item *item)
{
    assert(item != nullptr && "item!=NULL");
    cs_item *copy = ci_create();
    copy->spare = item->spare;
    copy->id = item->id;
    copy->spare_value = item->spare_value;
    for (const cs_info_item *cii = item->head; cii; cii = cii->next) {
        cs_info_item *duplicate = cii_copy(cii);
        ci_add(copy, duplicate);
        // The best text has to be the copy's own, not the original's, which may be freed earlier.
        if (cii == item->best)
            copy->best = duplicate;
    }
    return copy;
}

// Builds a Query for this one item; search() shares one over the whole list instead.
int64_t ci_get_weight(cs_item *item, const void *search, int mode)
{
    assert(item != nullptr && "item!=NULL");
    assert(search != nullptr && "search!=NULL");
    return weighItem(item, search, mode, Query(search, mode));
}

// Lists.

cs_list *cl_create()
{
    convert_init();
    auto *list = new cs_list {};
    resetList(list);
    return list;
}

// Forgets the items without freeing them; cl_remove_all is the call for a list that owns some.
void cl_init(cs_list *list)
{
    assert(list != nullptr && "list!=NULL");
    changed();
    convert_init();
    resetList(list);
}

// Inserts by text order or by falling weight, behind items that compare equal, and the list then
// owns the item. Inserting by weight breaks the text order, so it clears the ordered flag.
int cl_add(cs_list *list, cs_item *item, bool by_weight)
{
    assert(list != nullptr && "list!=NULL");
    assert(item != nullptr && "item!=NULL");
    changed();
    if (by_weight)
        list->ordered = false;
    else if (list->ordered && list->tail && list->tail != item && cmpItems(item, list->tail) >= 0) {
        // While the list is in text order, an item not smaller than the last one belongs at the
        // end. Adding presorted items therefore costs one comparison each instead of a walk
        // through the list.
        linkAfter(list, list->tail, item);
        return 0;
    }
    cs_item *before = nullptr;
    for (cs_item *listed = list->head; listed; before = listed, listed = listed->next) {
        const bool goesFirst = by_weight ? bestWeight(listed) < bestWeight(item)
                                         : listed != item && cmpItems(item, listed) < 0;
        if (goesFirst)
            break;
    }
    linkAfter(list, before, item);
    return 0;
}

int cl_add_all(cs_list *list, cs_item **items, int count)
{
    assert(list != nullptr && "list!=NULL");
    changed();
    // With items already there, the new ones have to be merged in one at a time.
    if (list->head || count < 2) {
        for (int i = 0; i < count; ++i)
            cl_add(list, items[i], false);
        return 0;
    }
    // On an empty list, one stable sort gives the order of the inserts one by one.
    std::vector<cs_item *> sorted(items, items + count);
    std::stable_sort(sorted.begin(), sorted.end(), [](const cs_item *a, const cs_item *b) { return cmpItems(a, b) < 0; });
    for (cs_item *item : sorted)
        linkAfter(list, list->tail, item);
    return 0;
}

// Looks for the id, not the pointer, and frees the first listed item that has it. If the argument
// is that very item, it must not be used afterwards.
int cl_remove(cs_list *list, const cs_item *item)
{
    assert(list != nullptr && "list!=NULL");
    assert(item != nullptr && "item!=NULL");
    changed();
    convert_init();
    cs_item *before = nullptr;
    for (cs_item *listed = list->head; listed; before = listed, listed = listed->next) {
        if (listed->id != item->id)
            continue;
        (before ? before->next : list->head) = listed->next;
        if (list->tail == listed)
            list->tail = before;
        --list->count;
        ci_free(listed);
        return 0;
    }
    return CS_NOT_FOUND;
}

// The new item must be a separate object, because cl_remove frees the listed one with the same id.
// If none has that id, the new item is simply added.
int cl_modify(cs_list *list, cs_item *new_item)
{
    cl_remove(list, new_item);
    return cl_add(list, new_item, false);
}

int cl_remove_all(cs_list *list)
{
    assert(list != nullptr && "list!=NULL");
    changed();
    convert_init();
    for (cs_item *item = list->head; item;) {
        cs_item *next = item->next;
        ci_free(item);
        item = next;
    }
    resetList(list);
    return 0;
}

cs_item *cl_get(const cs_list *list, int n)
{
    assert(list != nullptr && "list!=NULL");
    cs_item *item = list->head;
    for (; item && n > 0; --n)
        item = item->next;
    return n == 0 ? item : nullptr;
}

void cl_free(cs_list *list)
{
    if (!list)
        return;
    cl_remove_all(list);
    delete list;
}

void cl_print(const cs_list *list)
{
    if (!list)
        return;
    std::printf("-------------\n");
    for (const cs_item *item = list->head; item; item = item->next) {
        for (const cs_info_item *cii = item->head; cii; cii = cii->next) {
            std::vector<char> text;
            for (int i = 0; i < cii->words_count; ++i) {
                text.push_back(char(cii->words[i].code & 0xFF));
                text.push_back(char(cii->words[i].code >> 8));
            }
            text.push_back('\0');
            // Four readings a word, eight bytes for each spelling with its bar, and the closing
            // zero: 3 words get 3 * 4 * 8 + 1 = 97 bytes. The longest pinyin syllables have six
            // letters, so seven bytes are used at most.
            std::vector<char> spellings(size_t(cii->words_count) * MultiReadings * 8 + 1);
            cii_get_pinyin(cii, spellings.data());
            std::printf("[weight:%llx]%s:%s\n", static_cast<unsigned long long>(cii->weight), text.data(),
                spellings.data());
        }
    }
}

// The caller owns the returned list and frees it with cl_free. The items of the searched list stay
// in place, but their weights and best texts are updated.
cs_list *search(cs_list *list, const void *search, int mode)
{
    assert(list != nullptr && "list!=NULL");
    assert(search != nullptr && "search!=NULL");
    cs_list *result = cl_create();
    const Query query(search, mode);
    std::vector<cs_item *> matches;
    for (cs_item *item = list->head; item; item = item->next) {
        // Weighing comes before copying, so the copy carries the weights and the best text that
        // the sort below reads.
        if (weighItem(item, search, mode, query) > 0)
            matches.push_back(ci_copy(item));
    }
    sortByWeight(matches);
    for (cs_item *copy : matches)
        linkAfter(result, result->tail, copy);
    // The result lies by weight, so a later cl_add in text order must not use the shortcut at the
    // tail.
    result->ordered = false;
    return result;
}

// Spelling trees.

cs_tree_node *tree_create()
{
    return new cs_tree_node {};
}

void tree_init(cs_tree_node *root)
{
    assert(root != nullptr && "tree!=NULL");
    *root = cs_tree_node {};
}

// Frees the node, its following siblings and everything below them. It recurses by depth, which is
// the length of a spelling, and loops over siblings.
void tree_remove_all(cs_tree_node *node)
{
    while (node) {
        cs_tree_node *next = node->next;
        // A terminal node's child is its word, which the tree does not own.
        if (node->ch != 0)
            tree_remove_all(node->child);
        delete node;
        node = next;
    }
}

void tree_free(cs_tree_node *root)
{
    if (!root)
        return;
    tree_remove_all(root->child);
    delete root;
}

// Returns the child for this letter, made at the front if there is none. The letter must not be 0,
// which marks terminal nodes.
cs_tree_node *tree_add_child(cs_tree_node *node, char ch)
{
    assert(node != nullptr && "tree!=NULL");
    for (cs_tree_node *child = node->child; child; child = child->next) {
        if (child->ch == ch)
            return child;
    }
    auto *child = new cs_tree_node {};
    child->ch = ch;
    child->next = node->child;
    node->child = child;
    return child;
}

// Enters each reading as a path of letters from the root with a terminal node at its end. For "ni"
// then "hao" the root gets n-i and h-a-o, and node n also gets a child h, the first letter of the
// next reading. The link starts afresh with each text.
int tree_add(cs_tree_node *root, const cs_item *item)
{
    assert(root != nullptr && "tree!=NULL");
    assert(item != nullptr && "item!=NULL");
    for (const cs_info_item *cii = item->head; cii; cii = cii->next) {
        cs_tree_node *previous = nullptr;
        for (int i = 0; i < cii->words_count; ++i) {
            const WordCode &word = cii->words[i];
            for (int r = 0; r < word.count; ++r) {
                const char *spelling = get_pinyin(word.readings[r]);
                if (!spelling || !*spelling)
                    continue;
                cs_tree_node *node = tree_add_child(root, spelling[0]);
                if (previous)
                    tree_add_child(previous, spelling[0]);
                previous = node;
                for (const char *c = spelling + 1; *c; ++c)
                    node = tree_add_child(node, *c);
                auto *terminal = new cs_tree_node {};
                // Points into the item's own words, so the item must outlive the tree's use of
                // them. Terminals are chained, so several words with one spelling all keep their
                // place.
                terminal->word = &word;
                terminal->next = node->child;
                node->child = terminal;
            }
        }
    }
    return 0;
}

int tree_remove(cs_tree_node *, const cs_item *)
{
    return 0;
}

int tree_search(cs_tree_node *, const char *)
{
    return 0;
}
