#include "editor/Fonts.h"

#include "editor/JuceCompat.h"

#if CORVANTA_HAS_TITLE_FONT || CORVANTA_HAS_UI_FONTS
 #include "BinaryData.h"
#endif

// Windows keeps its own "Segoe UI"; elsewhere that family is absent, so the editor brings its own.
#if JUCE_WINDOWS || ! CORVANTA_HAS_UI_FONTS
 #define CORVANTA_EMBEDDED_UI_FAMILY 0
#else
 #define CORVANTA_EMBEDDED_UI_FAMILY 1
#endif

const juce::String minusSign = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));
const juce::String timesSign = juce::String::charToString (static_cast<juce::juce_wchar> (0x00D7));
const juce::String ellipsis  = juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));

#if CORVANTA_EMBEDDED_UI_FAMILY
const juce::String uiFamilyName ("Open Sans");
#else
const juce::String uiFamilyName ("Segoe UI");
#endif

const void* embeddedTitleFontData() noexcept
{
   #if CORVANTA_HAS_TITLE_FONT
    return BinaryData::ArchivoExpandedBlack_ttf;
   #else
    return nullptr;
   #endif
}

size_t embeddedTitleFontSize() noexcept
{
   #if CORVANTA_HAS_TITLE_FONT
    return static_cast<size_t> (BinaryData::ArchivoExpandedBlack_ttfSize);
   #else
    return 0;
   #endif
}

const void* embeddedUiFontData (UiFace face) noexcept
{
   #if CORVANTA_EMBEDDED_UI_FAMILY
    switch (face)
    {
        case UiFace::regular:  return BinaryData::OpenSansRegular_ttf;
        case UiFace::semibold: return BinaryData::OpenSansSemibold_ttf;
        case UiFace::bold:     return BinaryData::OpenSansBold_ttf;
    }
   #endif
    juce::ignoreUnused (face);
    return nullptr;
}

size_t embeddedUiFontSize (UiFace face) noexcept
{
   #if CORVANTA_EMBEDDED_UI_FAMILY
    switch (face)
    {
        case UiFace::regular:  return static_cast<size_t> (BinaryData::OpenSansRegular_ttfSize);
        case UiFace::semibold: return static_cast<size_t> (BinaryData::OpenSansSemibold_ttfSize);
        case UiFace::bold:     return static_cast<size_t> (BinaryData::OpenSansBold_ttfSize);
    }
   #endif
    juce::ignoreUnused (face);
    return 0;
}

namespace
{
juce::Typeface::Ptr typefaceFrom (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, size);
}

juce::Typeface::Ptr uiTypefaceFrom (UiFace face)
{
    return typefaceFrom (embeddedUiFontData (face), embeddedUiFontSize (face));
}
} // namespace

juce::Typeface::Ptr EmbeddedFonts::uiTypefaceFor (const juce::String& face) const
{
    if (face == "Regular")  return uiRegularTypeface;
    if (face == "Semibold") return uiSemiboldTypeface;
    if (face == "Bold")     return uiBoldTypeface;
    return {};
}

std::shared_ptr<EmbeddedFonts> EmbeddedFontsCache::acquire()
{
    static EmbeddedFontsCache cache;

    const juce::SpinLock::ScopedLockType hold (cache.lock);

    if (auto live = cache.fonts.lock())
        return live;

    std::shared_ptr<EmbeddedFonts> created (new EmbeddedFonts (typefaceFrom (embeddedTitleFontData(), embeddedTitleFontSize()),
                                                               uiTypefaceFrom (UiFace::regular),
                                                               uiTypefaceFrom (UiFace::semibold),
                                                               uiTypefaceFrom (UiFace::bold)));
    cache.fonts = created;
    return created;
}

std::shared_ptr<EmbeddedFonts> EmbeddedFonts::getShared()
{
    return EmbeddedFontsCache::acquire();
}

juce::Font uiFont (float height, const juce::String& style)
{
    const auto face = style == "Medium" ? juce::String ("Semibold") : style;

    // The font keeps its own reference to the typeface, so it outlives this share.
    const auto share = EmbeddedFontsCache::acquire();

    if (auto typeface = share->uiTypefaceFor (face))
        return compat::makeFont (compat::FontOptions().withTypeface (typeface).withHeight (height));

   #if JUCE_WINDOWS && JUCE_MINGW
    // This build draws text through GDI, which weights a face by its style only for "Bold"; there
    // Segoe UI's 600 face is a family of its own.
    if (face == "Semibold")
        return compat::makeFont (compat::FontOptions().withName (uiFamilyName + " Semibold").withStyle ("Regular").withHeight (height));
   #endif

    // The system's family, or a face the embedded family lacks: JUCE's own font selection decides.
    return compat::makeFont (compat::FontOptions().withName (uiFamilyName).withStyle (face).withHeight (height));
}

juce::Font titleFont (float height)
{
    // The font keeps its own reference to the typeface, so it outlives this share.
    const auto share = EmbeddedFontsCache::acquire();
    // The font holds the typeface but not the share, so if nobody else holds one, the next call
    // builds the typeface again.
    return compat::makeFont (compat::FontOptions().withTypeface (share->titleTypeface).withHeight (height));
}
