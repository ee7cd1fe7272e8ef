/*
 * Supplies the editor's fonts and the few non-ASCII characters its texts need. The title typeface
 * is built from bytes compiled into the binary and handed out through a weakly held cache, while
 * the interface font is requested from the system by name on each call.
 */
#include "editor/Fonts.h"

#include "editor/JuceCompat.h"

#if CORVANTA_HAS_TITLE_FONT
 #include "BinaryData.h"
#endif

// Built from code points, so the result does not depend on the encoding of the source file.
const juce::String minusSign = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));
const juce::String timesSign = juce::String::charToString (static_cast<juce::juce_wchar> (0x00D7));
const juce::String ellipsis  = juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));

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

std::shared_ptr<EmbeddedFonts> EmbeddedFontsCache::acquire()
{
    static EmbeddedFontsCache cache;

    // Held until the new object is stored, so two simultaneous callers cannot each build a
    // typeface.
    const juce::SpinLock::ScopedLockType hold (cache.lock);

    if (auto live = cache.fonts.lock())
        return live;

    juce::Typeface::Ptr typeface;

    // Without embedded bytes the typeface stays null, and that object is cached and shared just
    // the same.
    if (embeddedTitleFontData() != nullptr && embeddedTitleFontSize() > 0)
        typeface = juce::Typeface::createSystemTypefaceFor (embeddedTitleFontData(), embeddedTitleFontSize());

    // The constructor is private and open to this class as a friend, which std::make_shared could
    // not use.
    std::shared_ptr<EmbeddedFonts> created (new EmbeddedFonts (std::move (typeface)));
    cache.fonts = created;
    return created;
}

std::shared_ptr<EmbeddedFonts> EmbeddedFonts::getShared()
{
    return EmbeddedFontsCache::acquire();
}

juce::Font uiFont (float height, const juce::String& style)
{
    return compat::makeFont (compat::FontOptions()
                                 .withName ("Segoe UI")
                                 .withStyle (style == "Medium" ? juce::String ("Semibold") : style)
                                 .withHeight (height));
}

juce::Font titleFont (float height)
{
    // The font keeps its own reference to the typeface, so it outlives this share.
    const auto share = EmbeddedFontsCache::acquire();
    // The font holds the typeface but not the share, so if nobody else holds one, the next call
    // builds the typeface again.
    return compat::makeFont (compat::FontOptions().withTypeface (share->titleTypeface).withHeight (height));
}
