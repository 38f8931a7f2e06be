#pragma once

// The generated reading tables (see pinyintablegen.cpp).

// One entry per UTF-16 unit U+4E00..U+9FFF: 1 + the syllable number of its first reading, 0 for
// none.
constexpr int PyCodeIndexCount = 0x9FFF - 0x4E00 + 1;
extern const int PyCodeIndex[PyCodeIndexCount];

// Characters with several readings, sorted by code point: {code point, syllable numbers...}; the
// reading list is the leading run of numbers in 1..405.
extern const int multi_pinyin[][5];
extern const int multi_pinyin_count;
