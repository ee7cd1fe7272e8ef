#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// The typeface made from the embedded title font: the one costly font object, so it is made once and
// shared by every look-and-feel through EmbeddedFontsCache.
class EmbeddedFonts
{
public:
    // The live shared object, made anew if none lives.
    static std::shared_ptr<EmbeddedFonts> getShared();

    EmbeddedFonts (const EmbeddedFonts&) = delete;
    EmbeddedFonts& operator= (const EmbeddedFonts&) = delete;

    // Empty when the platform could not make a typeface from the embedded bytes.
    const juce::Typeface::Ptr titleTypeface;

private:
    friend class EmbeddedFontsCache;
    explicit EmbeddedFonts (juce::Typeface::Ptr typeface) : titleTypeface (std::move (typeface)) {}
};

// One per process (or loaded plug-in module). It keeps only a weak reference, so the typeface lives
// exactly as long as someone holds a share.
class EmbeddedFontsCache
{
public:
    static std::shared_ptr<EmbeddedFonts> acquire();

private:
    EmbeddedFontsCache() = default;

    juce::SpinLock lock;
    std::weak_ptr<EmbeddedFonts> fonts;
};

// "Segoe UI" at height in the named face; "Medium" asks for the "Semibold" face.
juce::Font uiFont (float height, const juce::String& style);

// The embedded title typeface at height.
juce::Font titleFont (float height);

// The embedded title font file.
const void* embeddedTitleFontData() noexcept;
size_t embeddedTitleFontSize() noexcept;

extern const juce::String minusSign;   // U+2212
extern const juce::String timesSign;   // U+00D7
extern const juce::String ellipsis;    // U+2026
