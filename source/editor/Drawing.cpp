/*
 * Turns labels, chips and numbers into pixels and display strings, keeping no state between calls.
 * Text is placed by left edge and baseline, so the centring routines measure the width first,
 * derive both coordinates and hand over to drawTrackedText. The measure has to match the way the
 * text is laid out for drawing, or it ends up off centre. The slider helpers fix style and
 * gestures but leave the value range to the caller.
 */
#include "editor/Drawing.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

#include <cmath>

namespace
{
// Width of one character laid out on its own, whitespace included.
float singleCharacterWidth (const juce::Font& font, const juce::String& character)
{
    // The last argument of getBoundingBox counts whitespace; without it a space would measure zero
    // and the words of a tracked label would run together.
    juce::GlyphArrangement single;
    single.addLineOfText (font, character, 0.0f, 0.0f);
    return single.getBoundingBox (0, -1, true).getWidth();
}

float trackedWidthOfCharacters (const juce::Font& font, const juce::String& text, float tracking)
{
    const auto n = text.length();
    float width = 0.0f;

    for (int i = 0; i < n; ++i)
        width += singleCharacterWidth (font, text.substring (i, i + 1));

    // Tracking counts only between characters, so four characters at 1.3 gain 3.9. The jmax keeps
    // an empty string at 0 instead of minus one gap.
    return width + static_cast<float> (juce::jmax (0, n - 1)) * tracking;
}

float descentOf (const juce::Font& font)
{
    return font.getHeight() - font.getAscent();
}
} // namespace

void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, juce::Colour colour, float tracking)
{
    juce::GlyphArrangement arrangement;

    if (tracking == 0.0f)
    {
        arrangement.addLineOfText (font, text, x, baseline);
    }
    else
    {
        const auto n = text.length();

        for (int i = 0; i < n; ++i)
        {
            const auto character = text.substring (i, i + 1);
            arrangement.addLineOfText (font, character, x, baseline);
            x += singleCharacterWidth (font, character) + tracking;
        }
    }

    g.setColour (colour);
    arrangement.draw (g);
}

// Shapes the text as one run, kerning included, then adds the gaps. That matches drawTrackedText
// at tracking 0; at other values the characters are drawn unkerned, so drawSmallCaps sums single
// widths instead.
float measureTrackedText (const juce::Font& font, const juce::String& text, float tracking)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);

    // The union skips empty boxes, as the measure requires.
    const auto width = arrangement.getBoundingBox (0, -1, true).getWidth();
    return width + static_cast<float> (juce::jmax (0, text.length() - 1)) * tracking;
}

// Starts from the middle of area and moves down by half the difference of ascent and descent. For
// an area from 0 to 20 with ascent 9 and descent 3 the baseline is 10 + 3 = 13, and the text spans
// 4 to 16.
float baselineFor (const juce::Font& font, juce::Rectangle<float> area)
{
    const auto ascent = font.getAscent();
    return area.getY() + area.getHeight() * 0.5f + (ascent - descentOf (font)) * 0.5f;
}

// Draws the text as passed, without changing its case. Nothing is clipped: a label wider than area
// spills over both sides equally.
void drawSmallCaps (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    constexpr float tracking = 1.3f;
    const auto font = uiFont (9.0f, "Bold");
    const auto baseline = baselineFor (font, area.toFloat());
    const auto width = trackedWidthOfCharacters (font, text, tracking);
    const auto x = static_cast<float> (area.getX()) + static_cast<float> (area.getWidth()) / 2.0f - width / 2.0f;

    drawTrackedText (g, text, font, x, baseline, currentPalette().textMuted, tracking);
}

void drawValueText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, bool dim)
{
    const auto& palette = currentPalette();
    g.setColour (dim ? palette.textMuted : palette.text);
    g.setFont (uiFont (11.5f, "Medium"));
    // The final true lets JUCE shorten text that does not fit with an ellipsis.
    g.drawText (text, area.toFloat(), juce::Justification::centred, true);
}

void drawChip (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, ChipType type)
{
    const auto& palette = currentPalette();
    const auto none = juce::Colours::transparentBlack;

    juce::Colour fill, outline, label;

    switch (type)
    {
        case ChipType::solidInk:    fill = palette.text;   outline = palette.text;       label = palette.background; break;
        case ChipType::outlineInk:  fill = none;           outline = palette.text;       label = palette.text;       break;
        case ChipType::off:         fill = none;           outline = palette.lineStrong; label = palette.textMuted;  break;
        case ChipType::solidAccent: fill = palette.accent; outline = palette.accent;     label = palette.background; break;
    }

    if (fill.getAlpha() != 0)
    {
        g.setColour (fill);
        g.fillRect (bounds);
    }

    g.setColour (outline);
    g.drawRect (bounds, 1.0f);

    const auto font = uiFont (10.5f, "Medium");
    const auto w = measureTrackedText (font, text, 0.0f);
    const auto x = bounds.getX() + bounds.getWidth() / 2.0f - w / 2.0f;
    const auto cy = bounds.getY() + bounds.getHeight() / 2.0f;

    // Has to come before the strike, which sets no colour of its own and relies on label still
    // being current.
    drawTrackedText (g, text, font, x, baselineFor (font, bounds), label, 0.0f);

    // The strike sits on the chip's centre line, not on the text's baseline.
    if (type == ChipType::off)
        g.fillRect (juce::Rectangle<float> (x - 1.0f, std::round (cy), w + 2.0f, 1.0f));
}

// Magnitudes below 0.05 would round to 0.0, so they return early and never carry a sign. 3.5 gives
// +3.5.
juce::String formatDb (float value)
{
    if (std::abs (value) < 0.05f)
        return "0.0";

    // The sign is added by hand and the number formatted from its magnitude, so a negative value
    // does not show a second, ASCII minus.
    const auto sign = value > 0.0f ? juce::String ("+") : minusSign;
    return sign + juce::String (static_cast<double> (std::abs (value)), 1);
}

juce::String formatPercent (double value)
{
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

// From 1000 up the value is shown in kHz, and the decimal is dropped when it would read as zero:
// 2040 gives k = 2.04, within 0.05 of 2, hence "2 kHz", while 2500 gives "2.5 kHz".
juce::String formatFrequency (float hz)
{
    if (hz >= 1000.0f)
    {
        const auto k = hz / 1000.0f;
        const auto r = std::round (k);

        if (std::abs (k - r) < 0.05f)
            return juce::String (static_cast<int> (r)) + " kHz";

        return juce::String (static_cast<double> (k), 1) + " kHz";
    }

    return juce::String (static_cast<int> (std::round (hz))) + " Hz";
}

juce::String formatMultiplier (double value)
{
    return timesSign + juce::String (value, 2);
}

void setupLinearVertical (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void setupRotaryKnob (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles are radians clockwise from twelve o'clock: 1.25 pi to 2.75 pi, a 270 degree sweep.
    // GlobalRow draws its meter arcs with the same start and travel, so change them together.
    slider.setRotaryParameters (3.926991f, 8.63938f, true);
    // A drag of 160 pixels covers the whole range.
    slider.setMouseDragSensitivity (160);
}
