#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// The typefaces made from the embedded font files: the costly font objects, so they are made once and
// shared by every look-and-feel through EmbeddedFontsCache.
class EmbeddedFonts
{
public:
    // The live shared object, made anew if none lives.
    static std::shared_ptr<EmbeddedFonts> getShared();

    EmbeddedFonts (const EmbeddedFonts&) = delete;
    EmbeddedFonts& operator= (const EmbeddedFonts&) = delete;

    // The interface face for a uiFont style ("Regular", "Semibold", "Bold"); empty for any other style,
    // and on systems that use their own "Segoe UI".
    juce::Typeface::Ptr uiTypefaceFor (const juce::String& face) const;

    // Each is empty when the platform could not make a typeface from its embedded bytes; the interface
    // faces are also empty where the system's "Segoe UI" is used.
    const juce::Typeface::Ptr titleTypeface;
    const juce::Typeface::Ptr uiRegularTypeface;
    const juce::Typeface::Ptr uiSemiboldTypeface;
    const juce::Typeface::Ptr uiBoldTypeface;

private:
    friend class EmbeddedFontsCache;
    EmbeddedFonts (juce::Typeface::Ptr title, juce::Typeface::Ptr regular, juce::Typeface::Ptr semibold, juce::Typeface::Ptr bold)
        : titleTypeface (std::move (title)),
          uiRegularTypeface (std::move (regular)),
          uiSemiboldTypeface (std::move (semibold)),
          uiBoldTypeface (std::move (bold))
    {
    }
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

// The interface family: the system's "Segoe UI" on Windows, the embedded "Open Sans" elsewhere.
extern const juce::String uiFamilyName;

// The interface family at height in the named face; "Medium" asks for the "Semibold" face.
juce::Font uiFont (float height, const juce::String& style);

// The embedded title typeface at height.
juce::Font titleFont (float height);

// The embedded title font file.
const void* embeddedTitleFontData() noexcept;
size_t embeddedTitleFontSize() noexcept;

// The embedded interface font files; none (null, 0) where the system's "Segoe UI" is used.
enum class UiFace { regular, semibold, bold };
const void* embeddedUiFontData (UiFace face) noexcept;
size_t embeddedUiFontSize (UiFace face) noexcept;

extern const juce::String minusSign;   // U+2212
extern const juce::String timesSign;   // U+00D7
extern const juce::String ellipsis;    // U+2026
