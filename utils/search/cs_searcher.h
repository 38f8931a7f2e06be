#pragma once

#include "cs_tree.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cs_detail {
class Query;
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
    // Weighs the texts of an entry that couldMatch(t) (those that matched the text before).
    template <typename CouldMatch>
    void weigh(int index, CouldMatch couldMatch, const cs_detail::Query &query, const void *search, int mode);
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
    std::vector<int32_t> m_lastMatches;
    std::vector<size_t> m_lastWeightsAt;
    std::vector<cs_match> m_matches;
    std::vector<int64_t> m_weights;
    // Scratch of a search, kept for their room: the matches as found, the weights of the search
    // before while they are read.
    std::vector<Found> m_found;
    std::vector<int64_t> m_lastWeights;

    std::vector<uint8_t> m_bucketOf;
};
