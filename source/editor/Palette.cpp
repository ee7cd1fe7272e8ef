#include "editor/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// line and lineStrong are ink at low alpha: the light text colour, but pure white in the dark table.
const Palette lightPalette {
    juce::Colour (0xFFFFFFFFu), juce::Colour (0xFF0B0B0Bu), juce::Colour (0xFF4F4F4Au), juce::Colour (0xFF66665Fu),
    juce::Colour (0x1C0B0B0Bu), juce::Colour (0x3D0B0B0Bu), juce::Colour (0xFF9A4A00u)
};

const Palette darkPalette {
    juce::Colour (0xFF0E0E0Eu), juce::Colour (0xFFF4F4F2u), juce::Colour (0xFFC2C2BCu), juce::Colour (0xFFA1A19Bu),
    juce::Colour (0x21FFFFFFu), juce::Colour (0x47FFFFFFu), juce::Colour (0xFFF2A65Au)
};

namespace
{
PaletteChoice paletteChoice = PaletteChoice::followSystem;
}

void setPaletteChoiceForTesting (PaletteChoice choice)
{
    paletteChoice = choice;
}

const Palette& currentPalette()
{
    switch (paletteChoice)
    {
        case PaletteChoice::light: return lightPalette;
        case PaletteChoice::dark:  return darkPalette;
        case PaletteChoice::followSystem: break;
    }

    // JUCE keeps this flag itself and refreshes it from the system's change notification, so the
    // call is a plain read.
    return juce::Desktop::getInstance().isDarkModeActive() ? darkPalette : lightPalette;
}
