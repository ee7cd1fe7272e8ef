#pragma once

// The few JUCE 8 spellings the editor uses, for building against JUCE 7. With JUCE 8 the names below
// are JUCE's own; with JUCE 7 they are small stand-ins with the same effect.

#include <juce_graphics/juce_graphics.h>

namespace compat
{
#if JUCE_MAJOR_VERSION >= 8

using FontOptions = juce::FontOptions;

inline juce::Font makeFont (const FontOptions& options) { return juce::Font (options); }

#else

// JUCE 7 has no juce::FontOptions: this keeps the options the editor sets (name, style, height, typeface)
// and builds the equivalent juce::Font. Everything else stays at the juce::Font defaults.
class FontOptions
{
public:
    FontOptions() = default;

    FontOptions withName (const juce::String& newName) const   { auto o = *this; o.name = newName; return o; }
    FontOptions withStyle (const juce::String& newStyle) const { auto o = *this; o.style = newStyle; return o; }
    FontOptions withHeight (float newHeight) const          { auto o = *this; o.height = newHeight; return o; }

    // Like JUCE 8, a typeface also brings its own name and style.
    FontOptions withTypeface (juce::Typeface::Ptr face) const
    {
        auto o = *this;
        o.typeface = face;

        if (face != nullptr)
        {
            o.name = face->getName();
            o.style = face->getStyle();
        }

        return o;
    }

    juce::Font makeFont() const
    {
        if (typeface != nullptr)
        {
            juce::Font font (typeface);
            font.setHeight (height);
            return font;
        }

        if (name.isEmpty())
        {
            juce::Font font (height);

            if (style.isNotEmpty())
                font.setTypefaceStyle (style);

            return font;
        }

        return { name, style.isEmpty() ? juce::String ("Regular") : style, height };
    }

private:
    juce::String name, style;
    juce::Typeface::Ptr typeface;
    float height = 14.0f;   // the default height of both JUCE 7's juce::Font and JUCE 8's juce::FontOptions
};

inline juce::Font makeFont (const FontOptions& options) { return options.makeFont(); }

#endif
} // namespace compat
