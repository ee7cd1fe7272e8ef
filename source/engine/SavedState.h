#pragma once

#include <cstddef>

// Checks a saved-state blob before any of it reaches JUCE's XML parser, which is not safe on hostile
// input. A blob passes only when it has exactly the shape this plug-in writes: JUCE's binary wrapper
// ("VC2!", the text's length, the UTF-8 text, one zero byte) around well-formed XML with a "Parameters"
// root (any letter case) holding only PARAM elements, each with its own id and, optionally, a number as
// its value.
bool isLoadableStateBlob (const void* data, int sizeInBytes);

// Reads a saved value: an optional sign, then decimal digits with an optional fraction and exponent, or
// "nan", "inf" or "infinity" in any letter case; at most maxStateNumberLength characters. Returns false
// for any other text. A value too large for a double reads as an infinity, one too small as zero.
bool readStateNumber (const char* text, std::size_t length, double& result) noexcept;

inline constexpr std::size_t maxStateNumberLength = 40;
