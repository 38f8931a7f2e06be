#pragma once

// Pinyin conversion and the contact search index: free functions over plain heap records, which
// only these functions allocate and free. Texts are zero-terminated: UTF-16 units for character
// texts, bytes for pinyin search texts. Functions that change a chain answer 0 when done and 4
// when the element is not in it.

#include <cstdint>

using cs_char = uint16_t;

// The longest text an info item holds; longer texts are cut to it.
constexpr int CS_MAX_WORDS = 2047;
// Search modes: letters, keypad digits (any other value but 2), characters.
constexpr int CS_MODE_PINYIN = 0;
constexpr int CS_MODE_CHARACTER = 2;
constexpr int CS_NOT_FOUND = 4;

struct WordCode
{
    uint16_t code;
    int32_t count;
    const int32_t *readings;
};

struct cs_info_item
{
    int64_t weight;
    int32_t words_count;
    WordCode *words;
    cs_info_item *next;
    // What the words can match, one bit per class of byte or unit: the letters and digits of their
    // spellings (and the lowered low byte of words without a reading), and their codes. A text
    // matches only if every byte or unit it has falls in a set bit.
    uint64_t letters;
    uint64_t codes;
};

struct cs_item
{
    int32_t spare;
    int32_t id;
    intptr_t spare_value;
    cs_info_item *head;
    cs_info_item *tail;
    cs_info_item *best;
    cs_item *next;
};

// A node of a spelling tree: one character, its next sibling and first child; a terminal node
// (character 0) refers to the word it spells, which it does not own.
struct cs_tree_node
{
    char ch;
    cs_tree_node *next;
    cs_tree_node *child;
    const WordCode *word;
};

struct cs_list
{
    int32_t count;
    cs_item *head;
    // The last item, and whether every item came in by text order (then the list is sorted and
    // an item that sorts after the last one goes to the end at once).
    cs_item *tail;
    bool ordered;
};

// Characters and conversion.
int hasHanZi(const cs_char *text);
int u2slen(const cs_char *text);
void u2scpy(cs_char *dst, const cs_char *src);
int u2scmp(const cs_char *a, const cs_char *b);
void convert_init();
int FindIndexInMultiPYin(uint32_t code);
int Word2Code(cs_char unit, WordCode *out);
int convert_unicode_to_pinyin(const cs_char *text, WordCode *out);
const char *get_pinyin(int syllable);
char convert_pychar_to_number(char c);
int convert_pinyin_to_number(const char *spelling, char *buffer);
int word_cmp(const WordCode *a, const WordCode *b);
int compare(const char *text, const WordCode *word, int mode);

// Info items (one text).
cs_info_item *cii_create(const cs_char *text);
void cii_free(cs_info_item *cii);
cs_info_item *cii_copy(const cs_info_item *cii);
int cii_cmp(const cs_info_item *cii1, const cs_info_item *cii2);
// Writes the words' codes and a zero into buffer, which holds words_count + 1 units.
int cii_get_string(const cs_info_item *cii, cs_char *buffer);
int64_t cii_get_weight2(cs_info_item *cii, const char *text, int mode);
// Writes the spelling of every reading of every word, each followed by "|", and a zero; the
// buffer must hold them. Returns the length.
int cii_get_pinyin(const cs_info_item *cii, char *buffer);
int64_t cii_get_weight_unicode(cs_info_item *cii, const cs_char *search);

// Items (one contact).
cs_item *ci_create();
void ci_init(cs_item *item);
void ci_free(cs_item *item);
void ci_remove_all(cs_item *item);
int ci_add(cs_item *item, cs_info_item *info_item);
int ci_modify(cs_item *item, cs_info_item *info_item, cs_info_item *new_info_item);
int ci_remove(cs_item *item, cs_info_item *info_item);
cs_info_item *ci_get(const cs_item *item, int n);
int ci_cmp(const cs_item *item1, const cs_item *item2);
cs_item *ci_copy(const cs_item *item);
// search is UTF-16 in character mode, bytes in every other mode.
int64_t ci_get_weight(cs_item *item, const void *search, int mode);

// Lists.
cs_list *cl_create();
void cl_init(cs_list *list);
int cl_add(cs_list *list, cs_item *item, bool by_weight);
// The items inserted in text order, as cl_add without weights one after another would.
int cl_add_all(cs_list *list, cs_item **items, int count);
int cl_remove(cs_list *list, const cs_item *item);
int cl_modify(cs_list *list, cs_item *new_item);
int cl_remove_all(cs_list *list);
cs_item *cl_get(const cs_list *list, int n);
void cl_free(cs_list *list);
// Debug dump of every text with its weight and readings to standard output.
void cl_print(const cs_list *list);
// A new list of weighted copies of the matching items, by falling weight; free it with cl_free.
cs_list *search(cs_list *list, const void *search, int mode);

// Spelling trees of the readings of items.
cs_tree_node *tree_create();
void tree_init(cs_tree_node *root);
void tree_remove_all(cs_tree_node *node);
void tree_free(cs_tree_node *root);
cs_tree_node *tree_add_child(cs_tree_node *node, char ch);
int tree_add(cs_tree_node *root, const cs_item *item);
int tree_remove(cs_tree_node *root, const cs_item *item);
int tree_search(cs_tree_node *root, const char *text);
