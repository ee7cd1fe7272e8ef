#pragma once

#include <cstddef>

// Checks a saved-state blob before any of it reaches JUCE's XML parser, which is not safe on hostile
// input. It looks at exactly the text JUCE's getXmlFromBinary would parse (after "VC2!" and a count that
// is neither zero nor negative, the counted bytes that are present, up to the first zero byte) and passes
// it only when it is well-formed UTF-8 XML with a "Parameters" root (any letter case), no text, comments,
// processing instructions or document type, no deep nesting, and PARAM children with distinct ids whose
// values, where present, are numbers.
bool isLoadableStateBlob (const void* data, int sizeInBytes);

// Reads a saved value: an optional sign, then decimal digits with an optional fraction and exponent, or
// "nan", "inf" or "infinity" in any letter case; at most maxStateNumberLength characters. Returns false
// for any other text. A value too large for a double reads as an infinity, one too small as zero.
bool readStateNumber (const char* text, std::size_t length, double& result) noexcept;

inline constexpr std::size_t maxStateNumberLength = 40;
