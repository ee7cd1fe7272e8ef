// The palette choice runs in every paint call, so it has to stay a plain read of JUCE's dark-mode flag.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"

namespace
{
// JUCE's desktop reads the theme once when it is built (with no X theme name it may ask gsettings then).
double buildDesktopMs()
{
    // Left alive on purpose: tearing JUCE down from a static destructor crashes at exit.
    new juce::ScopedJuceInitialiser_GUI();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Desktop::getInstance();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

void PaletteChoice_DarkModeFlag (benchmark::State& state)
{
    static const auto firstUseMs = buildDesktopMs();
    state.counters["desktop_first_use_ms"] = firstUseMs;

    for (auto _ : state)
        benchmark::DoNotOptimize (&currentPalette());
}
} // namespace

BENCHMARK (PaletteChoice_DarkModeFlag);
