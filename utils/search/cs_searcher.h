#pragma once

#include "cs_tree.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cs_detail {
class Query;

// An allocator whose vectors leave the elements they grow by as they are: scratch that a search
// fills before it reads it.
template <typename T> struct Uninitialised : std::allocator<T>
{
    template <typename U> struct rebind
    {
        using other = Uninitialised<U>;
    };
    Uninitialised() = default;
    template <typename U> Uninitialised(const Uninitialised<U> &) noexcept { }
    template <typename U> void construct(U *place) noexcept { ::new (static_cast<void *>(place)) U; }
    template <typename U, typename... Args> void construct(U *place, Args &&...args)
    {
        ::new (static_cast<void *>(place)) U(std::forward<Args>(args)...);
    }
};
template <typename T> using Scratch = std::vector<T, Uninitialised<T>>;
}

// A match of a search: one of the list's own items, with the weights of its texts.
struct cs_match
{
    cs_item *item;
    int64_t weight;
    // The weight of each of the item's texts, in order.
    const int64_t *weights;
    // The item's id, as it was when the searcher took its copy.
    int32_t id;
};

// A search over one list, ranked as search() ranks it but without copies (the items' weight and
// best fields are not kept up to date). The searcher keeps a copy of the texts' words beside the
// list, and with it the ranked matches of every letter and digit as a first key (pinyin at once,
// keypad on its first use). A text of one such key is looked up; a longer one is weighed against
// the matches of the text typed before it if it extends that text, else against those of its
// first key, and of each match only the texts that matched the shorter text (a text that matches
// also matches with its end cut). The copy is taken when the searcher is made and again at the
// first search after any change of an item or a list, unless the searcher is told that its list
// stays as it is (then a list made or changed elsewhere, on another thread too, costs it nothing).
class cs_searcher
{
public:
    explicit cs_searcher(cs_list *list, bool listFixed = false);
    // Matches by falling weight, equal weights in list order; valid until the next call.
    const std::vector<cs_match> &find(const void *search, int mode);

private:
    // Letters a-z and digits 0-9, the one-byte texts that are looked up.
    static constexpr int KeyCount = 36;

    // A text's words, held once for every text of the same words in the same place.
    struct Words
    {
        int32_t first;
        uint32_t count : 30;
        // No word has a reading: m_plainBytes holds what each matches.
        uint32_t plain : 1;
        // More than one text has these words: a search keeps their weight.
        uint32_t shared : 1;
    };
    struct Text
    {
        uint64_t letters;
        uint64_t codes;
        // The pairs of bytes side by side (pairBit) a text without readings holds; every bit for
        // any other text.
        uint64_t pairs;
        int32_t words;
    };
    struct Entry
    {
        cs_item *item;
        uint64_t letters;
        uint64_t codes;
        int32_t firstText;
        int32_t textCount;
        int32_t id;
    };
    // The matches of one key in list order: the entry, the first word of any of its texts that
    // the key matches, and that word in each of its texts (NoWord for none).
    struct KeyMatches
    {
        std::vector<int32_t> entries;
        std::vector<uint8_t> firstWords;
        std::vector<uint8_t> textWords;
    };
    struct FirstKeys
    {
        bool built = false;
        std::array<KeyMatches, KeyCount> byKey;
    };
    struct Found
    {
        int32_t entry;
        int64_t weight;
        size_t firstWeight;
    };

    void rebuild();
    struct Copy;
    void copyTexts();
    int32_t wordsOf(Copy &copy, const cs_info_item *cii, size_t place);
    uint32_t wordIdOf(Copy &copy, const WordCode &word);
    void startSearch();
    void buildFirstKeys(FirstKeys &keys, int mode);
    const KeyMatches *firstKeyMatches(const std::string &text, int mode);
    void lookUp(const KeyMatches &keyed);
    void weighAll(const void *search, int mode, bool empty);
    void narrow(const void *search, int mode);
    void narrow(const KeyMatches &keyed, const void *search, int mode);
    // Room for the matches of up to entries entries of texts texts in all, which weigh() fills;
    // endWeighing() keeps what was found and ranks it.
    void startWeighing(size_t entries, size_t texts);
    void endWeighing();
    // Weighs the texts of an entry that could match: before(t) is the weight of text t for the
    // text searched before (0: no match, so none now), Unweighed where that is not known.
    template <typename Before>
    void weigh(int index, Before before, const cs_detail::Query &query, const void *search, int mode);
    int64_t weighText(int32_t words, int64_t before, const void *search, int mode);
    int64_t weighWords(int32_t words, const void *search, int mode);
    void rank();
    bool rankByFewWeights();
    cs_match matchOf(const Found &found) const;

    cs_list *m_list;
    bool m_listFixed;
    uint64_t m_generation = 0;
    std::vector<Entry> m_entries;
    std::vector<Text> m_texts;
    // The words of every distinct text as places in m_wordTable, which holds each distinct word
    // once. They lie by the place of their text in its item (every first text, then every
    // second...), so that a search that weighs one kind of text reads them in a row.
    std::vector<Words> m_words;
    std::vector<uint32_t> m_wordIds;
    std::vector<WordCode> m_wordTable;
    // Beside the words, the byte each word without a reading matches.
    std::vector<char> m_plainBytes;
    // The weight of each shared text in the search numbered m_search, where its stamp says so.
    std::vector<int64_t> m_wordsWeight;
    std::vector<uint32_t> m_wordsStamp;
    uint32_t m_search = 0;
    // Pinyin, keypad.
    std::array<FirstKeys, 2> m_firstKeys;
    // The text of the last search (bytes, or UTF-16 units as bytes), its mode and matches: the
    // entries in list order and where their texts' weights start in m_weights.
    std::string m_lastText;
    int m_lastMode = -1;
    cs_detail::Scratch<Found> m_lastFound;
    std::vector<cs_match> m_matches;
    cs_detail::Scratch<int64_t> m_weights;
    // Scratch of a search, kept for their room: the matches as found, the weights of the search
    // before while they are read.
    cs_detail::Scratch<Found> m_found;
    cs_detail::Scratch<int64_t> m_lastWeights;
    // The length of the text searched, of the text searched before it when it narrows that one's
    // matches (else 0), and the pairs of its bytes side by side.
    size_t m_textLength = 0;
    size_t m_narrowedLength = 0;
    uint64_t m_textPairs = 0;
    // What weigh() filled of m_weights and m_found.
    size_t m_weightsUsed = 0;
    size_t m_foundCount = 0;

    std::vector<uint8_t> m_bucketOf;
};
