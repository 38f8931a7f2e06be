#pragma once

// Syllable numbers 0..405 and their lower-case ASCII spellings.
constexpr int PinYinCodeCount = 406;
extern const char *const PinYinCode[PinYinCodeCount];
