#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours. Every paint call takes them from currentPalette() at the moment it draws, so a
// change of the system's dark mode shows at the next repaint.
struct Palette
{
    juce::Colour background;
    juce::Colour text;
    juce::Colour textSecondary;
    juce::Colour textMuted;
    juce::Colour line;
    juce::Colour lineStrong;
    juce::Colour accent;
};

extern const Palette lightPalette;
extern const Palette darkPalette;

// darkPalette while the system is in dark mode, else lightPalette; asks again on every call.
const Palette& currentPalette();

// Tests pin the choice, since a virtual X server has no dark-mode setting to flip. Message thread only.
enum class PaletteChoice { followSystem, light, dark };
void setPaletteChoiceForTesting (PaletteChoice choice);
