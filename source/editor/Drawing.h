#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stateless text, chip and value routines shared by the editor's panels. Colours come from
// currentPalette() and fonts from uiFont at every call; message thread only.

enum class ChipType
{
    solidInk,
    outlineInk,
    off,
    solidAccent
};

// With tracking 0 the text is shaped as a whole (kerning included); otherwise each character is laid
// out alone and followed by tracking pixels. Leaves colour as the current colour of g.
void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, juce::Colour colour, float tracking);

float measureTrackedText (const juce::Font& font, const juce::String& text, float tracking);

void drawSmallCaps (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);

void drawValueText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, bool dim);

// The baseline that centres font vertically in area.
float baselineFor (const juce::Font& font, juce::Rectangle<float> area);

void drawChip (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, ChipType type);

juce::String formatDb (float value);
juce::String formatPercent (double value);
juce::String formatFrequency (float hz);
juce::String formatMultiplier (double value);

void setupLinearVertical (juce::Slider& slider);
void setupRotaryKnob (juce::Slider& slider);
